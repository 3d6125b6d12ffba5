#pragma once
// Starting the program when the user logs in.

#include "Core/Foundation/Error.h"

namespace tekstush {

class LoginItem {
public:
    enum class Status { notRegistered, enabled, requiresApproval };

    virtual ~LoginItem() = default;
    // What the system holds now. Main thread.
    virtual Status status() = 0;
    // Registers or unregisters the program; the error is the system's, shown as it stands. Main thread.
    virtual Result<void> setEnabled(bool enabled) = 0;
};

}  // namespace tekstush
