#pragma once

#include "Platform/MemoryPressure.h"

#include <map>
#include <memory>

namespace tekstush {

// Reports pressure when the test says so, to every live watch.
class FakeMemoryPressure final : public MemoryPressure {
public:
    bool isSupported = true;

    std::unique_ptr<Watch> watch(std::function<void()> handler) override {
        if (!isSupported) return nullptr;
        const int id = next_++;
        handlers_->emplace(id, std::move(handler));
        return std::make_unique<FakeWatch>(handlers_, id);
    }
    void report() const {
        for (const auto& [id, handler] : *handlers_) handler();
    }
    std::size_t watchCount() const { return handlers_->size(); }

private:
    using Handlers = std::map<int, std::function<void()>>;
    class FakeWatch final : public Watch {
    public:
        FakeWatch(std::shared_ptr<Handlers> handlers, int id) : handlers_(std::move(handlers)), id_(id) {}
        ~FakeWatch() override { handlers_->erase(id_); }

    private:
        std::shared_ptr<Handlers> handlers_;
        int id_;
    };
    std::shared_ptr<Handlers> handlers_ = std::make_shared<Handlers>();
    int next_ = 0;
};

}  // namespace tekstush
