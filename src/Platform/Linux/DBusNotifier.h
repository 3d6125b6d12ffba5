#pragma once
// Notifications through the desktop's notification service on the session bus
// (org.freedesktop.Notifications).

#include "Platform/Notifier.h"

namespace tekstush {

class DBusNotifier final : public Notifier {
public:
    bool notify(const std::u16string& title, const std::u16string& body) override;
};

}  // namespace tekstush
