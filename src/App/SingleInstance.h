#pragma once
// One running program per user: the first launch holds a lock and listens on a local socket in a
// private folder; a later launch finds the lock taken, asks the running program to open its settings
// and exits.

#include "Core/Foundation/Error.h"

#include <filesystem>
#include <memory>

namespace tekstush {

class SingleInstance {
public:
    // $XDG_RUNTIME_DIR/tekstush, or a folder of the user's own under /tmp without a runtime folder.
    static std::filesystem::path defaultFolder();

    // The first instance gets its listener; a later one tells the first and gets nothing.
    static Result<std::unique_ptr<SingleInstance>> claim(const std::filesystem::path& folder);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Readable when another launch knocks.
    int socket() const { return listener_; }
    // Takes every waiting connection; true when one of the user's own launches asked for the settings.
    // Never blocks for long: a peer that sends nothing is dropped.
    bool receive();

private:
    SingleInstance(int lock, int listener, std::filesystem::path socketPath);

    int lock_ = -1;
    int listener_ = -1;
    std::filesystem::path socketPath_;
};

}  // namespace tekstush
