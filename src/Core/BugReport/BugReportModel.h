#pragma once
// What the bug-report window shows and does: the draft being written, where the current report stands,
// sending, saving to a file after a failure, and forgetting what was typed. One model for the whole run;
// it outlives the window, so what was typed is there again at the next opening. Main thread only.

#include "Core/BugReport/BugReportDelivery.h"
#include "Core/Foundation/Observation.h"
#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Time.h"
#include "Core/Foundation/WebAddress.h"

#include <memory>
#include <string>

namespace tekstush {

class BugReportModel final : public std::enable_shared_from_this<BugReportModel> {
public:
    struct Phase {
        enum class Kind { editing, sending, sent, failed };
        Kind kind = Kind::editing;
        BugReportDelivery delivery;  // when sent
        std::u16string failure;      // when failed: the message the form shows

        static Phase editing() { return {}; }
        static Phase sending() { return {Kind::sending, {}, {}}; }
        static Phase sent(BugReportDelivery delivery) { return {Kind::sent, std::move(delivery), {}}; }
        static Phase failed(std::u16string message) { return {Kind::failed, {}, std::move(message)}; }
        bool operator==(const Phase&) const = default;
    };

    struct Dependencies {
        // None when no address is configured: sending then saves to a file at once.
        std::shared_ptr<BugReportSender> sender;
        // Why there is no sender, for the form to say.
        AddressFault addressFault = AddressFault::unset;
        // The file store, used after a failed send; none leaves only sending again.
        std::shared_ptr<BugReportSender> fallback;
        std::shared_ptr<TaskQueue> mainQueue;
        // Where the senders block.
        std::shared_ptr<TaskQueue> workQueue;
        std::shared_ptr<Clock> clock;
        AppInfo system;
    };

    static std::shared_ptr<BugReportModel> make(Dependencies dependencies);

    Observed<BugReportDraft> draft;
    Observed<Phase> phase;

    // The identity of every document made from the current draft: kept across a retry and a save after a
    // failure, renewed by discard() and by a fresh report.
    const UUID& reportID() const { return reportID_; }
    bool hasSender() const { return d_.sender != nullptr; }
    AddressFault addressFault() const { return d_.addressFault; }
    bool hasFallback() const { return d_.fallback != nullptr; }

    // A title that is not blank, and no delivery under way or done.
    bool canSend() const;
    // Delivers with the sender (with the file store when there is no sender) when canSend().
    void send();
    // After a failed delivery only, with the fallback; the title is not looked at.
    void saveToFile();
    // Clears title and description and gives the next report a new identity; the attachments stay.
    void discard();
    // A new report: this draft, a new identity, and the form.
    void startFresh(BugReportDraft fresh);

private:
    explicit BugReportModel(Dependencies dependencies);
    void deliver(std::shared_ptr<BugReportSender> sender);
    void finish(const UUID& id, const Result<BugReportDelivery>& result);

    Dependencies d_;
    UUID reportID_;
};

}  // namespace tekstush
