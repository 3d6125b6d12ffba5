#pragma once

#include <expected>
#include <string>

namespace tekstush {

// An error the user may be shown: its message is a Russian sentence.
struct Error {
    std::string message;
    bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> failure(std::string message) {
    return std::unexpected(Error{std::move(message)});
}

}  // namespace tekstush
