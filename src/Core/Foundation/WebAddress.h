#pragma once
// Why an address of the preferences was not taken, so that the user reads what to change rather than
// that nothing is set.

#include <optional>
#include <string>

namespace tekstush {

enum class AddressFault { unset, notHttps, malformed };

// For a stored value its reader refused: blank or absent, not an https address, or wrong otherwise.
inline AddressFault addressFault(const std::optional<std::string>& stored) {
    if (!stored || stored->find_first_not_of(" \t\r\n") == std::string::npos) return AddressFault::unset;
    if (!stored->starts_with("https://")) return AddressFault::notHttps;
    return AddressFault::malformed;
}

}  // namespace tekstush
