#pragma once
// A short message the desktop shows the user by itself (a notification), for what went wrong where no
// window of the program is there to say it.

#include <string>

namespace tekstush {

class Notifier {
public:
    virtual ~Notifier() = default;
    // False when the desktop has nothing to show it with. Any thread; returns at once or after a short wait.
    virtual bool notify(const std::u16string& title, const std::u16string& body) = 0;
};

}  // namespace tekstush
