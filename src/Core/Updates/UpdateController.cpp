/*
 * Creates the updater on first use and mirrors its announcements in the shared state: an update
 * the updater will not show itself sets the available version, while attention from the user or
 * the end of the session clears it.
 */
#include "Core/Updates/UpdateController.h"

#include <utility>

namespace tekstush {

UpdateController::UpdateController(std::shared_ptr<AppState> state, UpdaterFactory makeUpdater)
    : state_(std::move(state)), makeUpdater_(std::move(makeUpdater)) {}

// Every control method goes through here, so whichever is called first runs the factory.
Updater& UpdateController::controller() {
    if (!updater_) updater_ = makeUpdater_(*this);
    return *updater_;
}

void UpdateController::willHandleShowingUpdate(bool handleShowingUpdate, const UpdateItem& item,
                                               const UserUpdateState&) {
    if (handleShowingUpdate) return;
    state_->availableUpdateVersion.set(item.displayVersionString);
}

void UpdateController::didReceiveAttentionForUpdate(const UpdateItem&) {
    state_->availableUpdateVersion.set(std::nullopt);
}

void UpdateController::willFinishUpdateSession() {
    state_->availableUpdateVersion.set(std::nullopt);
}

}  // namespace tekstush
