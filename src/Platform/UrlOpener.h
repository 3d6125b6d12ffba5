#pragma once
// Opens a web address or another link in the application the desktop chooses for it.

#include <string>

namespace tekstush {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // `url` is an absolute URL text in ASCII; false when nothing took it. Main thread.
    virtual bool open(const std::string& url) = 0;
};

}  // namespace tekstush
