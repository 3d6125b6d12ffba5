/*
 * Fetches the update feed, compares its version with the running one and reports the outcome
 * through a window or the delegate. Timer checks and user checks meet in fetch, which sends the
 * blocking transfer to the work queue; the result comes back through the main queue to finish,
 * which decides what to show. The flags and the timer ID are touched only on the main thread, so
 * they need no lock. Queued tasks and window callbacks hold weak pointers, so once the owning
 * Handle is gone a late result is dropped instead of reaching the delegate.
 */
#include "Core/Updates/FeedUpdater.h"

#include "Core/Foundation/Json.h"
#include "Core/Foundation/Log.h"
#include "Platform/Defaults.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>

namespace tekstush {

namespace {

constexpr std::size_t maxURLLength = 2048;
constexpr std::size_t maxVersionLength = 32;

bool isHTTPSURL(std::string_view url) {
    if (url.size() > maxURLLength || !url.starts_with("https://") || url.size() == 8) return false;
    return std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; });
}

bool isVersion(std::string_view version) {
    if (version.empty() || version.size() > maxVersionLength) return false;
    // The unsigned char parameter matters: std::isalnum is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    return std::all_of(version.begin(), version.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '-' || c == '+'; });
}

// The leading number of a part and what follows it.
std::pair<std::uint64_t, std::string_view> splitPart(std::string_view part) {
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), number);
    // A part with no leading digits, or with a number beyond 64 bits, counts as 0 and keeps its
    // whole text as the suffix. "0-beta" splits into 0 and "-beta"; an empty part gives 0 and no
    // suffix.
    if (error != std::errc()) return {0, part};
    return {number, part.substr(static_cast<std::size_t>(end - part.data()))};
}

}  // namespace

// Holds the only lasting strong reference to the updater, so destroying it makes the weak pointers
// in queued work expire. The destructor cancels the pending timer first and clears started_, so
// that a callback already running with a locked pointer finds the updater stopped.
class FeedUpdater::Handle final : public Updater {
public:
    explicit Handle(std::shared_ptr<FeedUpdater> updater) : updater_(std::move(updater)) {}
    ~Handle() override {
        if (updater_->scheduled_) updater_->o_.mainQueue->cancel(*updater_->scheduled_);
        updater_->scheduled_.reset();
        updater_->started_ = false;
    }
    void startUpdater() override { updater_->startUpdater(); }
    bool automaticallyChecksForUpdates() const override { return updater_->automaticallyChecksForUpdates(); }
    void setAutomaticallyChecksForUpdates(bool on) override { updater_->setAutomaticallyChecksForUpdates(on); }
    void checkForUpdates() override { updater_->checkForUpdates(); }

private:
    std::shared_ptr<FeedUpdater> updater_;
};

std::unique_ptr<Updater> FeedUpdater::make(Options options, UpdaterUserDriverDelegate& delegate) {
    // The constructor is private, so std::make_shared could not call it. Shared ownership is
    // required all the same: weak_from_this yields an empty pointer without it, and every queued
    // callback would then do nothing.
    std::shared_ptr<FeedUpdater> updater(new FeedUpdater(std::move(options), delegate));
    return std::make_unique<Handle>(std::move(updater));
}

FeedUpdater::FeedUpdater(Options options, UpdaterUserDriverDelegate& delegate)
    : o_(std::move(options)), delegate_(delegate) {}

FeedUpdater::~FeedUpdater() = default;

std::optional<std::string> FeedUpdater::feedURL(const Defaults& defaults) {
    const auto value = defaults.object(feedKey);
    // A missing value, one of another type and an unacceptable URL all end as "no feed".
    const std::string* text = value ? value->as<std::string>() : nullptr;
    if (!text || !isHTTPSURL(*text)) return std::nullopt;
    return *text;
}

AddressFault FeedUpdater::feedFault(const Defaults& defaults) {
    return addressFault(defaults.stringForKey(feedKey));
}

std::optional<UpdateItem> FeedUpdater::parseFeed(std::string_view body) {
    const auto json = parseJson(body, maxFeedBytes);
    if (!json || !json->is_object()) return std::nullopt;
    const auto version = json->find("version");
    if (version == json->end() || !version->is_string()) return std::nullopt;
    UpdateItem item{version->get<std::string>(), std::nullopt};
    if (!isVersion(item.displayVersionString)) return std::nullopt;
    const auto url = json->find("url");
    // A missing or unacceptable link does not spoil the item: the version is kept and infoURL
    // stays empty.
    if (url != json->end() && url->is_string() && isHTTPSURL(url->get<std::string>())) {
        item.infoURL = url->get<std::string>();
    }
    return item;
}

int FeedUpdater::compareVersions(std::string_view a, std::string_view b) {
    // Build metadata after '+' does not order versions.
    a = a.substr(0, a.find('+'));
    b = b.substr(0, b.find('+'));
    // Runs until both versions are used up; the shorter one supplies empty parts, which count as
    // 0. For "1.10" and "1.9" the first parts tie, then 10 > 9 returns 1. For "1.2" and "1.2.0"
    // the third pair is 0 and 0, so the result is 0.
    while (!a.empty() || !b.empty()) {
        const auto take = [](std::string_view& rest) {
            const auto dot = rest.find('.');
            const std::string_view part = rest.substr(0, dot);
            rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
            return part;
        };
        const auto [na, ta] = splitPart(take(a));
        const auto [nb, tb] = splitPart(take(b));
        if (na != nb) return na < nb ? -1 : 1;
        // "1.0-beta" comes before "1.0": a suffix marks a pre-release.
        if (ta != tb) {
            if (ta.empty()) return 1;
            if (tb.empty()) return -1;
            // Two different suffixes are ordered as plain text, so "-alpha" comes before "-beta".
            return ta < tb ? -1 : 1;
        }
    }
    return 0;
}

bool FeedUpdater::automaticallyChecksForUpdates() const {
    // Without a feed no check can happen; the stored choice waits for one.
    if (!o_.feedURL) return false;
    const auto value = o_.defaults ? o_.defaults->object(automaticChecksKey) : std::nullopt;
    const bool* on = value ? value->as<bool>() : nullptr;
    // Checks are on by default: a missing value or one that is not a boolean counts as on.
    return on ? *on : true;
}

void FeedUpdater::setAutomaticallyChecksForUpdates(bool on) {
    // The choice is stored even before the start, and startUpdater reads it later. After the start
    // the timer follows at once; testing scheduled_ keeps repeated calls from starting a second
    // one.
    if (o_.defaults) o_.defaults->set(automaticChecksKey, on);
    if (!started_) return;
    if (on && !scheduled_) scheduleCheck(o_.firstCheckDelay);
    if (!on && scheduled_) {
        o_.mainQueue->cancel(*scheduled_);
        scheduled_.reset();
    }
}

void FeedUpdater::startUpdater() {
    if (started_) return;
    // Set even when there is no feed, so a repeated call returns early and the message is logged
    // once.
    started_ = true;
    if (!o_.feedURL) {
        Log::app.info("No https update feed configured; update checks are off");
        return;
    }
    if (automaticallyChecksForUpdates()) scheduleCheck(o_.firstCheckDelay);
}

void FeedUpdater::scheduleCheck(double delay) {
    if (!o_.feedURL) return;
    std::weak_ptr<FeedUpdater> weak = weak_from_this();
    scheduled_ = o_.mainQueue->postAfter(delay, [weak] {
        auto self = weak.lock();
        if (!self) return;
        // This timer has fired, so its ID is forgotten before anything else can try to cancel it.
        // The choice is read again, and the next check is scheduled before the fetch, so a failed
        // transfer does not end the series. With the default options the delays are 60, then
        // 86,400 each time.
        self->scheduled_.reset();
        if (!self->started_ || !self->automaticallyChecksForUpdates()) return;
        self->scheduleCheck(self->o_.checkInterval);
        self->fetch(false);
    });
}

void FeedUpdater::checkForUpdates() {
    if (!o_.feedURL) {
        const char* message = o_.feedFault == AddressFault::unset
                                  ? "В настройках не задан https-адрес ленты обновлений."
                              : o_.feedFault == AddressFault::notHttps
                                  ? "Адрес ленты обновлений в настройках должен начинаться с https://."
                                  : "Адрес ленты обновлений в настройках записан с ошибкой.";
        present({UpdateCheckOutcome::Kind::failed, std::nullopt, message});
        return;
    }
    fetch(true);
}

void FeedUpdater::fetch(bool userInitiated) {
    // A check under way answers a click too: another would queue behind it and open a window of its own.
    if (userInitiated) userAsked_ = true;
    // At most one transfer runs at a time. If the user clicks during a scheduled check, userAsked_
    // is already set here, and finish will present that check's result as the user's own.
    if (checking_) return;
    checking_ = true;
    std::weak_ptr<FeedUpdater> weak = weak_from_this();
    HttpRequest request{.url = *o_.feedURL, .headers = {{"Accept", "application/json"}}, .timeout = 30};
    // At quit the queue asks its work to stop: a silent server must not hold the quit for the whole time-out.
    request.stopped = [stop = o_.workQueue->stopToken()] { return stop.stop_requested(); };
    // The task takes copies of all it needs and calls only the static parseFeed, so it never
    // touches the updater's members off the main thread. The initial failure is a placeholder that
    // each branch below replaces.
    o_.workQueue->post([weak, request, http = o_.http, main = o_.mainQueue] {
        Result<UpdateItem> result = failure("Не удалось проверить обновления.");
        if (auto response = http->send(request, maxFeedBytes); !response) {
            result = std::unexpected(response.error());
        } else if (response->status != 200) {
            result = failure("Сервер обновлений ответил ошибкой.");
        } else if (auto item = parseFeed(response->body)) {
            result = *item;
        } else {
            result = failure("Лента обновлений не читается.");
        }
        main->post([weak, result = std::move(result)] {
            if (auto self = weak.lock()) self->finish(result);
        });
    });
}

void FeedUpdater::finish(const Result<UpdateItem>& result) {
    checking_ = false;
    // Reads and clears the flag together, so the next scheduled check starts silent again.
    // Failures and "up to date" are shown only when a user waited for them.
    const bool userInitiated = std::exchange(userAsked_, false);
    if (!result) {
        Log::app.error("Update check failed");
        if (userInitiated) present({UpdateCheckOutcome::Kind::failed, std::nullopt, result.error().message});
        return;
    }
    // Only a strictly newer version counts; an equal or older one in the feed is treated as up to
    // date.
    const bool newer = compareVersions(result->displayVersionString, o_.currentVersion) > 0;
    if (!newer) {
        if (userInitiated) present({UpdateCheckOutcome::Kind::upToDate, std::nullopt, {}});
        return;
    }
    const UpdateCheckOutcome available{UpdateCheckOutcome::Kind::available, *result, {}};
    if (userInitiated) {
        delegate_.willHandleShowingUpdate(true, *result, {true});
        present(available);
        delegate_.didReceiveAttentionForUpdate(*result);
        return;
    }
    // Without a focus callback the program counts as not in front. If the delegate supports gentle
    // reminders and declines the window, it is told with false to announce the update itself, and
    // no window opens.
    const bool focused = o_.isInImmediateFocus && o_.isInImmediateFocus();
    if (delegate_.supportsGentleScheduledUpdateReminders() &&
        !delegate_.shouldHandleShowingScheduledUpdate(*result, focused)) {
        delegate_.willHandleShowingUpdate(false, *result, {false});
        return;
    }
    delegate_.willHandleShowingUpdate(true, *result, {false});
    present(available);
}

void FeedUpdater::present(const UpdateCheckOutcome& outcome) {
    // With no window to close, the session ends at once; otherwise it ends when the window reports
    // closing. The weak pointer covers a window that outlives the updater.
    if (!o_.showWindow) {
        delegate_.willFinishUpdateSession();
        return;
    }
    std::weak_ptr<FeedUpdater> weak = weak_from_this();
    o_.showWindow(outcome, [weak] {
        if (auto self = weak.lock()) self->delegate_.willFinishUpdateSession();
    });
}

}  // namespace tekstush
