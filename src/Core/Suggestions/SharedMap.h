#pragma once
// A hash map whose copies share storage: a copy costs one reference, and a change copies only the
// shard it touches. Readers on other threads keep working on the copy they were handed.

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>

namespace tekstush {

template <class Key, class Value>
class SharedMap {
public:
    static constexpr std::size_t shardCount = 512;
    using Shard = std::unordered_map<Key, Value>;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    const Value* find(const Key& key) const {
        if (!shards_) return nullptr;
        const auto& shard = (*shards_)[shardOf(key)];
        if (!shard) return nullptr;
        const auto it = shard->find(key);
        return it == shard->end() ? nullptr : &it->second;
    }
    bool contains(const Key& key) const { return find(key) != nullptr; }

    // The value under `key`, inserted as `Value{}` when absent; `inserted` tells which.
    Value& edit(const Key& key, bool* inserted = nullptr) {
        Shard& shard = mutableShard(shardOf(key));
        const auto [it, added] = shard.try_emplace(key);
        if (added) ++size_;
        if (inserted) *inserted = added;
        return it->second;
    }
    void set(const Key& key, Value value) { edit(key) = std::move(value); }

    bool erase(const Key& key) {
        if (!contains(key)) return false;
        mutableShard(shardOf(key)).erase(key);
        --size_;
        return true;
    }

    template <class F>
    void forEach(F&& f) const {
        if (!shards_) return;
        for (const auto& shard : *shards_)
            if (shard)
                for (const auto& [key, value] : *shard) f(key, value);
    }

    // Changes every value in place; `f` returns false to remove the entry.
    template <class F>
    void editAll(F&& f) {
        if (!shards_) return;
        for (std::size_t i = 0; i < shardCount; ++i) {
            if (!(*shards_)[i] || (*shards_)[i]->empty()) continue;
            Shard& shard = mutableShard(i);
            for (auto it = shard.begin(); it != shard.end();) {
                if (f(it->first, it->second)) {
                    ++it;
                } else {
                    it = shard.erase(it);
                    --size_;
                }
            }
        }
    }

    bool operator==(const SharedMap& other) const {
        if (size_ != other.size_) return false;
        if (shards_ == other.shards_ || size_ == 0) return true;
        static const Shard emptyShard;
        for (std::size_t i = 0; i < shardCount; ++i) {
            const auto& a = shards_ ? (*shards_)[i] : nullptr;
            const auto& b = other.shards_ ? (*other.shards_)[i] : nullptr;
            if (a == b) continue;
            if ((a ? *a : emptyShard) != (b ? *b : emptyShard)) return false;
        }
        return true;
    }

private:
    using Shards = std::array<std::shared_ptr<Shard>, shardCount>;

    static std::size_t shardOf(const Key& key) { return std::hash<Key>{}(key) % shardCount; }

    // A copy may share the shard table and any shard: both are copied before the first change.
    Shard& mutableShard(std::size_t i) {
        if (!shards_)
            shards_ = std::make_shared<Shards>();
        else if (shards_.use_count() > 1)
            shards_ = std::make_shared<Shards>(*shards_);
        auto& shard = (*shards_)[i];
        if (!shard)
            shard = std::make_shared<Shard>();
        else if (shard.use_count() > 1)
            shard = std::make_shared<Shard>(*shard);
        return *shard;
    }

    std::shared_ptr<Shards> shards_;
    std::size_t size_ = 0;
};

}  // namespace tekstush
