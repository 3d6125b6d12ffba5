/*
 * Picks where log lines go: the systemd journal in builds with journald support, if its socket
 * exists at the time of the call, else stderr. Each journal entry carries the subsystem and
 * category as fields of its own.
 */
#include "Platform/Linux/JournalLogSink.h"

#include <sys/stat.h>
#include <string>

#ifdef TEKSTUSH_HAVE_JOURNALD
#include <syslog.h>
#include <systemd/sd-journal.h>
#endif

namespace tekstush {
namespace {

#ifdef TEKSTUSH_HAVE_JOURNALD
class JournalLogSink final : public LogSink {
public:
    void write(std::string_view category, LogLevel level, std::string_view message) override {
        // The views need not end in a zero byte, while %s reads up to one, hence the copies.
        const std::string text(message), cat(category);
        // Each format is followed by its value; the closing nullptr ends the list.
        sd_journal_send("MESSAGE=%s", text.c_str(), "PRIORITY=%d", priority(level), "SYSLOG_IDENTIFIER=tekstush",
                        "TEKSTUSH_SUBSYSTEM=%s", std::string(Logger::subsystem).c_str(), "TEKSTUSH_CATEGORY=%s",
                        cat.c_str(), nullptr);
    }

private:
    static int priority(LogLevel level) {
        switch (level) {
            case LogLevel::debug:
                return LOG_DEBUG;
            case LogLevel::info:
                return LOG_INFO;
            case LogLevel::notice:
                return LOG_NOTICE;
            case LogLevel::error:
                return LOG_ERR;
            case LogLevel::fault:
                return LOG_CRIT;
        }
        // Reached only by a value outside the cases above.
        return LOG_INFO;
    }
};
#endif

}  // namespace

std::shared_ptr<LogSink> makeSystemLogSink() {
#ifdef TEKSTUSH_HAVE_JOURNALD
    struct stat info {};
    if (::stat("/run/systemd/journal/socket", &info) == 0) return std::make_shared<JournalLogSink>();
#endif
    return std::make_shared<StderrLogSink>();
}

}  // namespace tekstush
