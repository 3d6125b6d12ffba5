#include "Platform/Linux/DesktopUrlOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace tekstush {

bool DesktopUrlOpener::open(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    // Only absolute links reach the opener: a bare path would be taken for a local file.
    if (!parsed.isValid() || parsed.scheme().isEmpty()) return false;
    return QDesktopServices::openUrl(parsed);
}

}  // namespace tekstush
