/*
 * Links the registrar's numeric press events to handlers. Registering takes a fresh id, claims the
 * key under it and, on success, stores the handler in `registrations_`; a press comes back with
 * the id through one common callback and is looked up there. An id no longer in the map is
 * ignored, so a late press after unregistering does nothing.
 */
#include "Core/HotKeys/HotKeyCenter.h"

#include "Core/Foundation/Log.h"

#include <fmt/format.h>

namespace tekstush {

std::string HotKeyCenter::RegistrationError::message() const {
    if (kind == Kind::alreadyInUse) return "Сочетание уже занято другим приложением";
    return fmt::format("Не удалось назначить сочетание (код {})", status);
}

std::shared_ptr<HotKeyCenter> HotKeyCenter::make(std::shared_ptr<HotKeyRegistrar> registrar) {
    return std::shared_ptr<HotKeyCenter>(new HotKeyCenter(std::move(registrar)));
}

void HotKeyCenter::installPressHandlerIfNeeded() {
    if (handlerInstalled_) return;
    handlerInstalled_ = true;
    // The centre owns the registrar, so a strong pointer stored there would keep the centre alive.
    // `weak_from_this` is still empty in the constructor, so this is done at the first
    // registration.
    registrar_->setPressHandler([weak = weak_from_this()](std::uint32_t id) {
        if (auto center = weak.lock()) center->handlePressed(id);
    });
}

std::expected<HotKeyCenter::Token, HotKeyCenter::RegistrationError> HotKeyCenter::registerHotKey(
    const HotKey& hotKey, std::function<void()> handler) {
    installPressHandlerIfNeeded();
    const std::uint32_t id = nextID_++;  // used up even when the registration fails
    const auto registered = registrar_->registerHotKey(id, hotKey.keyCode, hotKey.modifiers.rawValue);
    if (!registered) {
        const std::int32_t status = registered.error().status;
        Log::hotKeys.notice("Registering hot key {} failed: {}", hotKey.rawValue(), status);
        if (status == HotKeyRegistrarFailure::alreadyInUseStatus)
            return std::unexpected(RegistrationError{RegistrationError::Kind::alreadyInUse, status});
        return std::unexpected(RegistrationError{RegistrationError::Kind::failed, status});
    }
    registrations_[id] = std::move(handler);
    Log::hotKeys.debug("Registered hot key {} as #{}", hotKey.rawValue(), id);
    return Token{id};
}

void HotKeyCenter::unregisterAll(const std::vector<Token>& tokens) {
    // `erase` returns 0 for an unknown or repeated token, so the registrar is told at most once
    // for each id.
    for (const Token& token : tokens)
        if (registrations_.erase(token.id)) registrar_->unregisterHotKey(token.id);
}

void HotKeyCenter::handlePressed(std::uint32_t id) {
    Log::hotKeys.debug("Hot key #{} pressed", id);
    const auto found = registrations_.find(id);
    if (found == registrations_.end() || !found->second) return;
    // A copy: the handler may unregister itself.
    const auto handler = found->second;
    handler();
}

}  // namespace tekstush
