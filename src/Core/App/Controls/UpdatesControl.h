#pragma once
// The updater as the application delegate drives it. Main thread only.

namespace tekstush {

class UpdatesControl {
public:
    virtual ~UpdatesControl() = default;
    virtual void startUpdater() = 0;
    virtual bool automaticallyChecksForUpdates() = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    virtual void checkForUpdates() = 0;  // brings the program forward first
};

}  // namespace tekstush
