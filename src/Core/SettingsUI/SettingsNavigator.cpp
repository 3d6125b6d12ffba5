#include "Core/SettingsUI/SettingsNavigator.h"

namespace tekstush {

void SettingsNavigator::assign(const SettingsLocation& target) {
    location_.set(target);
    if (onLocationChange) onLocationChange(location_.peek());
}

void SettingsNavigator::go(const SettingsLocation& target) {
    if (target == location_.peek()) return;
    backStack_.modify([&](auto& stack) { stack.push_back(location_.peek()); });
    forwardStack_.set({});
    assign(target);
}

void SettingsNavigator::goBack() {
    if (backStack_.peek().empty()) return;
    const SettingsLocation target = backStack_.peek().back();
    backStack_.modify([](auto& stack) { stack.pop_back(); });
    forwardStack_.modify([&](auto& stack) { stack.push_back(location_.peek()); });
    assign(target);
}

void SettingsNavigator::goForward() {
    if (forwardStack_.peek().empty()) return;
    const SettingsLocation target = forwardStack_.peek().back();
    forwardStack_.modify([](auto& stack) { stack.pop_back(); });
    backStack_.modify([&](auto& stack) { stack.push_back(location_.peek()); });
    assign(target);
}

void SettingsNavigator::reset(const SettingsLocation& target) {
    backStack_.set({});
    forwardStack_.set({});
    assign(target);
}

}  // namespace tekstush
