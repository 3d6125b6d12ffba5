#pragma once
// The updater's own window: the outcome of a check, with a link to a newer version's page.

#include "Core/Updates/FeedUpdater.h"

#include <functional>
#include <string>

class QMessageBox;

namespace tekstush {

// Shows the outcome in a window of its own, brought to the front; `closed` runs once the user closes
// it. Returns the window, which deletes itself when closed.
QMessageBox* showUpdateWindow(const UpdateCheckOutcome& outcome, const std::string& currentVersion,
                              std::function<void()> closed);

}  // namespace tekstush
