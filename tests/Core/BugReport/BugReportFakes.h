#pragma once
// A scripted sender and a model over manual queues, for the model's and the window's tests.

#include "Core/BugReport/BugReportModel.h"

#include <deque>
#include <vector>

namespace tekstush::testing {

class ScriptedSender final : public BugReportSender {
public:
    // Answers in order; past the end every send is delivered as `delivery`.
    std::deque<Result<BugReportDelivery>> answers;
    BugReportDelivery delivery = BugReportDelivery::sent();
    mutable std::vector<BugReport> received;

    Result<BugReportDelivery> send(const BugReport& report) const override {
        received.push_back(report);
        auto* self = const_cast<ScriptedSender*>(this);
        if (self->answers.empty()) return delivery;
        auto answer = std::move(self->answers.front());
        self->answers.pop_front();
        return answer;
    }
};

struct ModelFixture {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(Date::fromUnix(1741338307));
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>(clock.get());
    std::shared_ptr<ManualQueue> work = std::make_shared<ManualQueue>();
    std::shared_ptr<ScriptedSender> server = std::make_shared<ScriptedSender>();
    std::shared_ptr<ScriptedSender> files = std::make_shared<ScriptedSender>();
    AddressFault addressFault = AddressFault::unset;  // when made without the server

    std::shared_ptr<BugReportModel> make(bool withServer = true, bool withFiles = true) {
        files->delivery = BugReportDelivery::saved("/reports/bug-report.json");
        return BugReportModel::make({
            .sender = withServer ? server : nullptr,
            .addressFault = addressFault,
            .fallback = withFiles ? files : nullptr,
            .mainQueue = main,
            .workQueue = work,
            .clock = clock,
            .system = AppInfo{.name = u"Текстуш", .version = u"1.0", .build = u"57"},
        });
    }
    // The senders' work, then its answer on the main queue.
    void settle() {
        work->runUntilIdle();
        main->runUntilIdle();
    }
};

}  // namespace tekstush::testing
