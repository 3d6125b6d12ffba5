/*
 * Registers a stall trigger with the kernel and returns a watch that calls the handler each time
 * Qt reports the trigger's descriptor. Reports last as long as the caller keeps the watch.
 */
#include "Platform/Linux/PsiMemoryPressure.h"

#include "Core/Foundation/Log.h"
#include "Platform/Linux/Descriptor.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

namespace tekstush {
namespace {

class PsiWatch final : public MemoryPressure::Watch {
public:
    PsiWatch(Descriptor fd, std::function<void()> handler)
        : fd_(std::move(fd)), notifier_(fd_.get(), QSocketNotifier::Exception) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, [handler = std::move(handler)] { handler(); });
    }

private:
    // Declared before the notifier, which is therefore destroyed first and never watches a
    // descriptor that is already gone.
    Descriptor fd_;
    QSocketNotifier notifier_;
};

}  // namespace

std::unique_ptr<MemoryPressure::Watch> PsiMemoryPressure::watch(std::function<void()> handler) {
    // Opened for writing too, because the trigger is registered by writing to this same
    // descriptor.
    Descriptor fd(::open(file_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return nullptr;
    // The trigger text includes its terminating zero, as the kernel expects.
    const std::string trigger = fmt::format("some {} {}", stallMicroseconds, windowMicroseconds);
    if (::write(fd.get(), trigger.c_str(), trigger.size() + 1) < 0) {
        Log::app.notice("Memory pressure reports are not available");
        return nullptr;
    }
    return std::make_unique<PsiWatch>(std::move(fd), std::move(handler));
}

}  // namespace tekstush
