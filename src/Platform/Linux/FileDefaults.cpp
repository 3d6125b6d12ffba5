/*
 * Preferences live in a map in memory and are mirrored to one JSON file. Construction loads the
 * file once, set changes the map and posts one delayed write, while flush and the destructor write
 * on the calling thread. Both routes end in State::write, which builds the text under the mutex
 * and touches the disk after releasing it. What load found decides what write may do: replace the
 * file, move it aside first, or leave it alone.
 */
#include "Platform/Linux/FileDefaults.h"

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Json.h"
#include "Core/Foundation/JsonDepth.h"
#include "Core/Foundation/Log.h"

#include <chrono>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace tekstush {
namespace {

constexpr std::size_t maxFileBytes = 16u << 20;
// Bounds the recursion of fromJson, so a deeply nested file cannot exhaust the stack there.
constexpr int maxDepth = 32;

constexpr char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and emits four six-bit digits, with '=' for digits that have no
// byte behind them. "Hi" gives n = 0x486900, digits 18, 6, 36, and so "SGk=".
std::string base64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Without the cast through unsigned char, a byte from 0x80 up would be sign-extended where
        // char is signed and would spoil the higher bits.
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
        out += base64Alphabet[(n >> 18) & 63];
        out += base64Alphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? base64Alphabet[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? base64Alphabet[n & 63] : '=';
    }
    return out;
}

// Strict inverse of base64: a length that is no multiple of four, a foreign character or a
// misplaced '=' rejects the whole text. Empty text decodes to an empty string.
std::optional<std::string> unbase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    auto digit = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int padding = 0;
        std::uint32_t n = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            char c = text[i + j];
            // Padding counts only in the last group, and in third place only if the fourth is '='
            // too: "QQ==" passes, "QQ=A" fails.
            if (c == '=' && last && j >= 2 && (j == 3 || text[i + 3] == '=')) {
                ++padding;
                // Shifting in zero bits keeps the real digits in place, so the bytes below are cut
                // at the same offsets with or without padding.
                n <<= 6;
                continue;
            }
            int d = digit(c);
            if (d < 0 || padding) return std::nullopt;
            n = n << 6 | static_cast<std::uint32_t>(d);
        }
        out += static_cast<char>(n >> 16);
        if (padding < 2) out += static_cast<char>(n >> 8 & 0xFF);
        if (padding < 1) out += static_cast<char>(n & 0xFF);
    }
    return out;
}

// Data and dictionaries each become an object with a single marker key, which is how fromJson
// tells them apart. A dictionary that itself has a key "$data" stays unambiguous, because it sits
// inside "$dict".
Json toJson(const DefaultsValue& value) {
    return std::visit(
        [](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, DefaultsData>) {
                return Json{{"$data", base64(v.bytes)}};
            } else if constexpr (std::is_same_v<T, DefaultsValue::Array>) {
                Json array = Json::array();
                for (const auto& element : v) array.push_back(toJson(element));
                return array;
            } else if constexpr (std::is_same_v<T, DefaultsValue::Dictionary>) {
                Json object = Json::object();
                for (const auto& [key, element] : v) object[key] = toJson(element);
                return Json{{"$dict", std::move(object)}};
            } else {
                return Json(v);
            }
        },
        value.value);
}

// Accepts only the shapes toJson writes. One unreadable element rejects the whole value, so load
// can keep the original JSON in foreign instead of a shortened array or dictionary.
std::optional<DefaultsValue> fromJson(const Json& json, int depth = 0) {
    if (depth > maxDepth) return std::nullopt;
    switch (json.type()) {
        case Json::value_t::boolean:
            return DefaultsValue(json.get<bool>());
        case Json::value_t::number_integer:
            return DefaultsValue(json.get<std::int64_t>());
        case Json::value_t::number_unsigned: {
            auto n = json.get<std::uint64_t>();
            // Integers beyond the signed range become doubles instead of wrapping to negative:
            // 9223372036854775808 is read as 2^63 in floating point.
            if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return DefaultsValue(static_cast<double>(n));
            return DefaultsValue(static_cast<std::int64_t>(n));
        }
        case Json::value_t::number_float:
            return DefaultsValue(json.get<double>());
        case Json::value_t::string:
            return DefaultsValue(json.get<std::string>());
        case Json::value_t::array: {
            DefaultsValue::Array array;
            array.reserve(json.size());
            for (const auto& element : json) {
                auto value = fromJson(element, depth + 1);
                if (!value) return std::nullopt;
                array.push_back(std::move(*value));
            }
            return DefaultsValue(std::move(array));
        }
        case Json::value_t::object: {
            if (json.size() != 1) return std::nullopt;
            if (auto it = json.find("$data"); it != json.end() && it->is_string()) {
                auto bytes = unbase64(it->get_ref<const std::string&>());
                if (!bytes) return std::nullopt;
                return DefaultsValue::data(std::move(*bytes));
            }
            if (auto it = json.find("$dict"); it != json.end() && it->is_object()) {
                DefaultsValue::Dictionary dictionary;
                for (const auto& [key, element] : it->items()) {
                    auto value = fromJson(element, depth + 1);
                    if (!value) return std::nullopt;
                    dictionary.emplace(key, std::move(*value));
                }
                return DefaultsValue(std::move(dictionary));
            }
            return std::nullopt;
        }
        // JSON null ends here, so a key holding null is kept as foreign.
        default:
            return std::nullopt;
    }
}

}  // namespace

// Shared ownership lets a posted write hold a weak pointer to it. The mutex guards the maps and
// the changing flags; path, queue and flushDelay are fixed during construction and read without
// it.
struct FileDefaults::State {
    std::filesystem::path path;
    std::shared_ptr<TaskQueue> queue;
    double flushDelay;

    mutable std::mutex mutex;
    std::map<std::string, DefaultsValue> values;
    // Entries of the file this program cannot read (written by a newer version, or edited by hand):
    // written back as they were until their key is set.
    std::map<std::string, Json> foreign;
    bool dirty = false;
    // True while a posted write is outstanding, which holds a burst of changes to one task.
    bool flushScheduled = false;
    bool damaged = false;  // the file exists but is no preferences file: keep a copy before replacing it
    // The file could not be read, or is no regular file, or its folder is not private: it may hold the
    // user's preferences, so nothing is written over it in this run.
    bool writesBlocked = false;

    void load();
    void write();
};

// Runs inside the constructor, before another thread can reach the state, and so takes no lock.
void FileDefaults::State::load() {
    if (!checkOwnFolder(path.parent_path())) {
        Log::app.error("Preferences folder refused; starting from the defaults and writing nothing");
        writesBlocked = true;
        return;
    }
    auto bytes = readRegularFile(path, maxFileBytes);
    if (!bytes) {
        switch (bytes.error().failure) {
            case ReadFailure::missing:
                // No file yet is the normal first start: the maps stay empty and writing stays
                // allowed.
                return;
            case ReadFailure::notRegular:
            case ReadFailure::unreadable:
                Log::app.error("Preferences file cannot be read ({}); starting from the defaults and writing nothing",
                               bytes.error().message);
                writesBlocked = true;
                return;
            case ReadFailure::tooLarge:
                break;
        }
    }
    // An oversized file arrives here without bytes and is treated like one that does not parse:
    // marked damaged, then set aside by the first write.
    std::optional<Json> json = bytes ? parseJson(*bytes, maxFileBytes) : std::nullopt;
    if (!json || !json->is_object()) {
        Log::app.error("Preferences file is unreadable; starting from the defaults");
        damaged = true;
        return;
    }
    // A key lands in at most one of the two maps. One dropped for its depth stays in the file on
    // disk until the next write replaces it.
    for (const auto& [key, element] : json->items()) {
        if (auto value = fromJson(element))
            values.emplace(key, std::move(*value));
        else if (!jsonNestsDeeperThan(element, maxDepth))
            foreign.emplace(key, element);
        else
            Log::app.error("Dropped a preference nested too deeply to keep");
    }
}

// Takes a snapshot under the lock, then does the slow disk work without it, so readers and set
// need not wait. Each failure marks the state dirty again; the next set or flush then brings
// another attempt.
void FileDefaults::State::write() {
    std::string bytes;
    bool setAside = false;
    {
        std::lock_guard lock(mutex);
        // Cleared even when there is nothing to write, or later changes would never post a task
        // again.
        flushScheduled = false;
        if (!dirty || writesBlocked) return;
        Json document = Json::object();
        for (const auto& [key, value] : foreign) document[key] = value;
        for (const auto& [key, value] : values) document[key] = toJson(value);
        // The replace handler substitutes invalid UTF-8 in strings; the default one would throw.
        bytes = document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
        // Cleared under the same lock as the snapshot: a set that comes during the disk work marks
        // the state dirty anew and is not lost.
        dirty = false;
        // Takes the flag over, so that the file is moved aside once. The failure paths before the
        // move completes give it back.
        setAside = std::exchange(damaged, false);
    }
    if (auto made = ensureFolder(path.parent_path()); !made) {
        Log::app.error("Could not create the preferences folder");
        std::lock_guard lock(mutex);
        dirty = true;
        damaged = damaged || setAside;
        return;
    }
    if (setAside) {
        const auto stamp =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        if (auto moved = moveAside(path, ".corrupt", stamp); !moved) {
            // Writing now would replace the only copy of the damaged file.
            Log::app.error("Could not set the damaged preferences file aside; not writing");
            std::lock_guard lock(mutex);
            dirty = true;
            damaged = true;
            return;
        }
    }
    if (auto written = writeFileAtomically(path, bytes); !written) {
        Log::app.error("Could not write the preferences file");
        std::lock_guard lock(mutex);
        dirty = true;
    }
}

FileDefaults::FileDefaults(std::filesystem::path path, std::shared_ptr<TaskQueue> queue, double flushDelay)
    : state_(std::make_shared<State>()) {
    // The fields must be filled before load, which reads path.
    state_->path = std::move(path);
    state_->queue = std::move(queue);
    state_->flushDelay = flushDelay;
    state_->load();
}

// The write happens here, synchronously. A task still queued afterwards finds its weak pointer
// expired and does nothing.
FileDefaults::~FileDefaults() {
    flush();
}

std::filesystem::path FileDefaults::standardPath() {
    return configFolder() / "preferences.json";
}

// Returns a copy made under the lock. A key held only in foreign reads as absent, just like an
// unknown one.
std::optional<DefaultsValue> FileDefaults::object(const std::string& key) const {
    std::lock_guard lock(state_->mutex);
    auto it = state_->values.find(key);
    if (it == state_->values.end()) return std::nullopt;
    return it->second;
}

void FileDefaults::set(const std::string& key, DefaultsValue value) {
    bool schedule = false;
    {
        std::lock_guard lock(state_->mutex);
        state_->values[key] = std::move(value);
        state_->foreign.erase(key);
        state_->dirty = true;
        // Without a queue nothing is posted, and changes reach the disk only through flush or the
        // destructor.
        schedule = !state_->flushScheduled && state_->queue;
        if (schedule) state_->flushScheduled = true;
    }
    // Posted after the lock is released, since write takes the same non-recursive mutex. With a
    // delay of 1.0, changes at 0, 0.3 and 0.9 seconds share one write at about 1.0.
    if (schedule) {
        std::weak_ptr<State> weak = state_;
        state_->queue->postAfter(state_->flushDelay, [weak] {
            if (auto state = weak.lock()) state->write();
        });
    }
}

// Keys come in the map's sorted order, without the foreign ones.
std::vector<std::string> FileDefaults::keys() const {
    std::lock_guard lock(state_->mutex);
    std::vector<std::string> out;
    out.reserve(state_->values.size());
    for (const auto& [key, value] : state_->values) out.push_back(key);
    return out;
}

void FileDefaults::flush() {
    state_->write();
}

}  // namespace tekstush
