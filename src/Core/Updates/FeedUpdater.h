#pragma once
// The updater of this platform, where no update framework is packaged: it reads a small JSON feed
// ({"version": "1.2.0", "url": "https://…"}) from an https address in the preferences, compares its
// version with the running one and tells the user about a newer one. It installs nothing: the user
// follows the link. Without a feed address it does nothing. Main thread; transfers run on a queue.

#include "Core/Foundation/Error.h"
#include "Core/Foundation/Queue.h"
#include "Core/Foundation/WebAddress.h"
#include "Core/Updates/UpdateController.h"
#include "Platform/HttpClient.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tekstush {

class Defaults;

// What a check found, as the updater's window shows it.
struct UpdateCheckOutcome {
    enum class Kind { available, upToDate, failed };
    Kind kind = Kind::upToDate;
    std::optional<UpdateItem> item;  // available only
    std::string message;             // failed only: a Russian sentence
    bool operator==(const UpdateCheckOutcome&) const = default;
};

class FeedUpdater final : public Updater, public std::enable_shared_from_this<FeedUpdater> {
public:
    struct Options {
        std::optional<std::string> feedURL;            // https only; see feedURL(defaults)
        AddressFault feedFault = AddressFault::unset;  // why there is no feed, for a check the user asks for
        std::string currentVersion;
        std::shared_ptr<HttpClient> http;
        std::shared_ptr<Defaults> defaults;  // keeps the automatic-check choice
        std::shared_ptr<TaskQueue> mainQueue;
        std::shared_ptr<TaskQueue> workQueue;  // the transfers block
        // The program's own windows are in front.
        std::function<bool()> isInImmediateFocus;
        // The updater's window with the outcome; `closed` runs when the user closes it.
        std::function<void(const UpdateCheckOutcome&, std::function<void()> closed)> showWindow;
        double firstCheckDelay = 60;
        double checkInterval = 86'400;
    };

    // The delegate must outlive the updater (the update controller owns it).
    static std::unique_ptr<Updater> make(Options options, UpdaterUserDriverDelegate& delegate);
    ~FeedUpdater() override;

    void startUpdater() override;
    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool on) override;
    void checkForUpdates() override;

    // The feed address of the preferences: an https URL of at most 2048 characters, else none.
    static std::optional<std::string> feedURL(const Defaults& defaults);
    // Why feedURL gives none.
    static AddressFault feedFault(const Defaults& defaults);
    // The feed's item: a version of 1 to 32 characters out of digits, letters, '.', '-' and '+', and an
    // optional https link; none for anything else.
    static std::optional<UpdateItem> parseFeed(std::string_view body);
    // Dotted versions compared part by part, numbers as numbers ("1.10" > "1.9"; "1.2" == "1.2.0").
    static int compareVersions(std::string_view a, std::string_view b);

    static constexpr const char* feedKey = "updateFeedURL";
    static constexpr const char* automaticChecksKey = "automaticUpdateChecks";
    static constexpr std::size_t maxFeedBytes = 64 * 1024;

private:
    // Owns the real updater; the controller sees only the interface and can drop it at will.
    class Handle;
    FeedUpdater(Options options, UpdaterUserDriverDelegate& delegate);
    void scheduleCheck(double delay);
    void fetch(bool userInitiated);
    void finish(const Result<UpdateItem>& result);
    void present(const UpdateCheckOutcome& outcome);

    Options o_;
    UpdaterUserDriverDelegate& delegate_;
    bool started_ = false;
    bool checking_ = false;
    bool userAsked_ = false;  // a user waits for the check under way
    std::optional<TaskID> scheduled_;
};

}  // namespace tekstush
