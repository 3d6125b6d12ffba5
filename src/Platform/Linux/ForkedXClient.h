#pragma once
// A program that forks after connecting to X (xclip, xsel) lives on in a child the X server never
// learned of: X-Resource still names the parent, which has exited.

#include <sys/types.h>

#include <optional>
#include <set>
#include <string>

namespace tekstush {

// The process that now holds the connection `opener` made: among this user's processes that hold a
// connection to the X server of `display` and are none of `knownClients`, the first one started
// after the opener. None where no such process is seen.
std::optional<pid_t> forkedXClient(pid_t opener, const std::set<pid_t>& knownClients, int display);

// The display number of a DISPLAY value (":1", "unix:0.0"); none for a remote display.
std::optional<int> localDisplayNumber(const std::string& display);

}  // namespace tekstush
