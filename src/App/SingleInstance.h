#pragma once
// One running program per user: the first launch holds a lock and listens on a local socket in a
// private folder; a later launch finds the lock taken, asks the running program to open its settings
// and exits.

#include "Core/Foundation/Error.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace tekstush {

class SingleInstance {
public:
    // $XDG_RUNTIME_DIR/tekstush; without a runtime folder, a private folder in the user's home (never a
    // shared one such as /tmp, where another user could take the name first).
    static std::filesystem::path defaultFolder();

    // The first instance gets its listener; a later one tells the first and gets nothing. When the first
    // no longer listens (it is ending), the later one waits up to `waitForEnd` for it to end and takes its
    // place. An error means nothing is known about another instance: the caller must not run. One that
    // listens but does not take the request within `answerDeadlineMs` gives the error "does not answer".
    static Result<std::unique_ptr<SingleInstance>> claim(
        const std::filesystem::path& folder, std::chrono::milliseconds waitForEnd = std::chrono::seconds(15));
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Answers knocks on a thread of its own; `asked` is called there each time one of the user's own
    // launches asks for the settings. Each connection gets one short deadline as a whole, and a slow or
    // silent peer holds up no other.
    void listen(std::function<void()> asked);
    // Stops answering and closes the socket, so that later launches wait for this one to end; the lock
    // stays held until the object goes.
    void stopListening();

    // Longest a connection may take to deliver its request.
    static constexpr int connectionDeadlineMs = 500;
    // Longest a later launch waits for the running instance to take its request before it reports that the
    // running one does not answer (it may be stopped).
    static constexpr int answerDeadlineMs = 3000;

private:
    SingleInstance(int lock, int listener, std::filesystem::path socketPath);

    int lock_ = -1;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    std::filesystem::path socketPath_;
    std::thread thread_;
};

}  // namespace tekstush
