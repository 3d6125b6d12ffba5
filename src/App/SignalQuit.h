#pragma once

class QObject;

namespace tekstush {

// Quits the Qt event loop cleanly on SIGTERM and SIGINT (a self-pipe, so the handler stays async-signal-safe).
void quitOnTerminationSignals(QObject* parent);

}  // namespace tekstush
