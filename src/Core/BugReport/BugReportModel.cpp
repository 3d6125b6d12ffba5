#include "Core/BugReport/BugReportModel.h"

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"

namespace tekstush {

namespace {

// Enough of a failure's text to tell failures apart in the log.
constexpr std::size_t maxLoggedMessage = 200;

}  // namespace

std::shared_ptr<BugReportModel> BugReportModel::make(Dependencies dependencies) {
    return std::shared_ptr<BugReportModel>(new BugReportModel(std::move(dependencies)));
}

BugReportModel::BugReportModel(Dependencies dependencies) : d_(std::move(dependencies)), reportID_(UUID::random()) {
    BugReportDraft empty;
    empty.system = d_.system;
    draft.set(std::move(empty));
}

bool BugReportModel::canSend() const {
    const auto kind = phase.get().kind;
    return !isBlank(draft.get().title) && kind != Phase::Kind::sending && kind != Phase::Kind::sent;
}

void BugReportModel::send() {
    if (!canSend()) return;
    deliver(d_.sender ? d_.sender : d_.fallback);
}

void BugReportModel::saveToFile() {
    if (phase.peek().kind != Phase::Kind::failed || !d_.fallback) return;
    deliver(d_.fallback);
}

void BugReportModel::discard() {
    draft.modify([](BugReportDraft& d) { d.title.clear(); });
    draft.modify([](BugReportDraft& d) { d.details.clear(); });
    reportID_ = UUID::random();
    phase.set(Phase::editing());
}

void BugReportModel::startFresh(BugReportDraft fresh) {
    draft.set(std::move(fresh));
    reportID_ = UUID::random();
    phase.set(Phase::editing());
}

void BugReportModel::deliver(std::shared_ptr<BugReportSender> sender) {
    if (!sender) return;
    // Made before anything else, so that edits from now on do not change what leaves.
    auto report = std::make_shared<const BugReport>(draft.peek().report(reportID_, d_.clock->now()));
    phase.set(Phase::sending());
    // The model owns the queues: a task that owned the model would keep both alive for good when its queue
    // never runs it. A report sent after the model went away has nobody to tell.
    d_.workQueue->post([weak = weak_from_this(), main = d_.mainQueue, sender = std::move(sender), report] {
        auto result = sender->send(*report);
        main->post([weak, id = report->id, result = std::move(result)] {
            if (auto self = weak.lock()) self->finish(id, result);
        });
    });
}

void BugReportModel::finish(const UUID& id, const Result<BugReportDelivery>& result) {
    // The user discarded the report or started a fresh one meanwhile: the answer belongs to neither.
    if (id != reportID_) {
        Log::app.notice("Bug report result for an earlier report ignored");
        return;
    }
    if (result) {
        phase.set(Phase::sent(*result));
        return;
    }
    const auto& message = result.error().message;
    Log::app.error("Bug report failed: {}", utf8(graphemePrefix(utf16(message), maxLoggedMessage)));
    phase.set(Phase::failed(utf16(message)));
}

}  // namespace tekstush
