#pragma once
// The owner of the program's global hot-key registrations: hands out ids, registers a hot key with a
// handler, dispatches presses to it and unregisters. Main thread only.

#include "Core/HotKeys/Values/HotKey.h"
#include "Platform/HotKeyRegistrar.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tekstush {

class HotKeyCenter : public std::enable_shared_from_this<HotKeyCenter> {
public:
    struct Token {
        std::uint32_t id = 0;
        auto operator<=>(const Token&) const = default;
    };

    struct RegistrationError {
        enum class Kind { alreadyInUse, failed };
        Kind kind = Kind::failed;
        std::int32_t status = 0;  // the system's status, for `failed`

        // The Russian text shown beside the role in the settings.
        std::string message() const;
        bool operator==(const RegistrationError&) const = default;
    };

    // Make it with `make`: presses reach the centre through a weak reference.
    static std::shared_ptr<HotKeyCenter> make(std::shared_ptr<HotKeyRegistrar> registrar);

    std::expected<Token, RegistrationError> registerHotKey(const HotKey& hotKey, std::function<void()> handler);
    // Unregisters each token still registered; unknown tokens are skipped.
    void unregisterAll(const std::vector<Token>& tokens);

    // One press of the hot key registered under `id`; nothing when none is.
    void handlePressed(std::uint32_t id);

private:
    explicit HotKeyCenter(std::shared_ptr<HotKeyRegistrar> registrar) : registrar_(std::move(registrar)) {}
    void installPressHandlerIfNeeded();

    std::shared_ptr<HotKeyRegistrar> registrar_;
    std::map<std::uint32_t, std::function<void()>> registrations_;
    std::uint32_t nextID_ = 1;  // ids are never reused
    bool handlerInstalled_ = false;
};

}  // namespace tekstush
