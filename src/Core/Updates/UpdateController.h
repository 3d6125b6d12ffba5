#pragma once
// The thin adapter between the updater and the rest of the program: it starts the updater, passes the
// user's automatic-check choice and user-initiated checks through, and answers the updater's user
// interface so that an update found while the user works elsewhere becomes a badge on the tray item
// instead of a window. Main thread only.

#include "Core/App/AppState.h"
#include "Core/App/Controls/UpdatesControl.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tekstush {

// A version the updater found.
struct UpdateItem {
    std::string displayVersionString;
    std::optional<std::string> infoURL;  // the page that tells about it and offers it
    bool operator==(const UpdateItem&) const = default;
};

struct UserUpdateState {
    bool userInitiated = false;
};

// What the updater's own user interface asks and tells its delegate.
class UpdaterUserDriverDelegate {
public:
    virtual ~UpdaterUserDriverDelegate() = default;
    virtual bool supportsGentleScheduledUpdateReminders() const = 0;
    // May the updater show a scheduled update in its own window now?
    virtual bool shouldHandleShowingScheduledUpdate(const UpdateItem& item, bool immediateFocus) = 0;
    // `handleShowingUpdate`: the updater shows it itself; otherwise the program announces it.
    virtual void willHandleShowingUpdate(bool handleShowingUpdate, const UpdateItem& item,
                                         const UserUpdateState& state) = 0;
    virtual void didReceiveAttentionForUpdate(const UpdateItem& item) = 0;
    virtual void willFinishUpdateSession() = 0;
};

// The updater: checks in the background on its own schedule, and at once when the user asks.
class Updater {
public:
    virtual ~Updater() = default;
    virtual void startUpdater() = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    // Checks now and shows the result in the updater's own window, also when there is no update.
    virtual void checkForUpdates() = 0;
};

class UpdateController final : public UpdatesControl, public UpdaterUserDriverDelegate {
public:
    // Makes the updater with this controller as its interface's delegate.
    using UpdaterFactory = std::function<std::unique_ptr<Updater>(UpdaterUserDriverDelegate&)>;

    // Does not make the updater: that happens on first use.
    UpdateController(std::shared_ptr<AppState> state, UpdaterFactory makeUpdater);
    UpdateController(const UpdateController&) = delete;
    UpdateController& operator=(const UpdateController&) = delete;

    void startUpdater() override { controller().startUpdater(); }
    bool automaticallyChecksForUpdates() override { return controller().automaticallyChecksForUpdates(); }
    void setAutomaticallyChecksForUpdates(bool on) override { controller().setAutomaticallyChecksForUpdates(on); }
    // The updater's window comes to the front by itself.
    void checkForUpdates() override { controller().checkForUpdates(); }

    bool supportsGentleScheduledUpdateReminders() const override { return true; }
    bool shouldHandleShowingScheduledUpdate(const UpdateItem&, bool immediateFocus) override { return immediateFocus; }
    void willHandleShowingUpdate(bool handleShowingUpdate, const UpdateItem& item,
                                 const UserUpdateState& state) override;
    void didReceiveAttentionForUpdate(const UpdateItem& item) override;
    void willFinishUpdateSession() override;

    bool hasUpdater() const { return updater_ != nullptr; }

private:
    Updater& controller();

    std::shared_ptr<AppState> state_;
    UpdaterFactory makeUpdater_;
    std::unique_ptr<Updater> updater_;
};

}  // namespace tekstush
