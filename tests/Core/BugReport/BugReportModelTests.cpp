#include "BugReportFakes.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using Kind = BugReportModel::Phase::Kind;
using Phase = BugReportModel::Phase;

class BugReportModelTest : public ::testing::Test, protected testing::ModelFixture {
protected:
    void SetUp() override { setLogSink(log); }
    void TearDown() override { setLogSink(nullptr); }
    void type(BugReportModel& model, std::u16string title, std::u16string details = u"") {
        model.draft.modify([&](BugReportDraft& d) {
            d.title = std::move(title);
            d.details = std::move(details);
        });
    }
    std::shared_ptr<CapturingLogSink> log = std::make_shared<CapturingLogSink>();
};

TEST_F(BugReportModelTest, StartsBlankWithEverythingAttached) {
    auto model = make();
    const auto& draft = model->draft.peek();
    EXPECT_TRUE(draft.isBlank());
    EXPECT_EQ(draft.system.name, u"Текстуш");
    EXPECT_FALSE(draft.sourceApp);
    EXPECT_TRUE(draft.settings.empty());
    EXPECT_TRUE(draft.includesSystem && draft.includesSourceApp && draft.includesSettings);
    EXPECT_EQ(model->phase.peek(), Phase::editing());
}

TEST_F(BugReportModelTest, SendsOnlyWithATitleAndNothingUnderWay) {
    auto model = make();
    struct Case {
        std::u16string title, details;
        bool canSend;
    } cases[] = {{u"", u"", false}, {u" \n\t", u"", false}, {u"", u"только описание", false}, {u"т", u"", true}};
    for (const auto& c : cases) {
        type(*model, c.title, c.details);
        EXPECT_EQ(model->canSend(), c.canSend) << utf8(c.title);
    }
    type(*model, u" \n");
    model->send();
    EXPECT_EQ(model->phase.peek(), Phase::editing());
    EXPECT_EQ(work->pendingCount(), 0u);

    type(*model, u"  Заголовок\n");
    model->send();
    EXPECT_EQ(model->phase.peek(), Phase::sending());
    EXPECT_FALSE(model->canSend());
    model->send();  // refused while sending
    settle();
    ASSERT_EQ(server->received.size(), 1u);
    EXPECT_EQ(server->received[0].title, u"Заголовок");
    EXPECT_EQ(server->received[0].id, model->reportID());
    EXPECT_EQ(server->received[0].createdAt, clock->now());
    EXPECT_EQ(model->phase.peek(), Phase::sent(BugReportDelivery::sent()));
    EXPECT_FALSE(model->canSend());
    model->send();
    settle();
    EXPECT_EQ(server->received.size(), 1u);
}

TEST_F(BugReportModelTest, TheDocumentIsMadeWhenSendingStarts) {
    auto model = make();
    type(*model, u"Заголовок", u"как было");
    model->send();
    type(*model, u"Заголовок", u"правка во время отправки");
    settle();
    EXPECT_EQ(server->received.at(0).details, u"как было");
}

TEST_F(BugReportModelTest, RetryAndSaveAfterAFailureKeepTheId) {
    auto model = make();
    type(*model, u"Заголовок");
    const auto id = model->reportID();
    server->answers.push_back(failure("Сервер сейчас не может принять отчёт — попробуйте позже"));
    model->send();
    settle();
    EXPECT_EQ(model->phase.peek(), Phase::failed(u"Сервер сейчас не может принять отчёт — попробуйте позже"));
    EXPECT_TRUE(log->contains("Bug report failed: Сервер сейчас не может принять отчёт"));
    EXPECT_TRUE(model->canSend());

    server->answers.push_back(failure("Время ожидания ответа истекло"));
    clock->advance(60);
    model->send();
    settle();
    ASSERT_EQ(server->received.size(), 2u);
    EXPECT_EQ(server->received[1].id, id);
    EXPECT_EQ(server->received[1].createdAt, clock->now());

    // Saving does not look at the title.
    type(*model, u"");
    model->saveToFile();
    EXPECT_EQ(model->phase.peek(), Phase::sending());
    settle();
    ASSERT_EQ(files->received.size(), 1u);
    EXPECT_EQ(files->received[0].id, id);
    EXPECT_EQ(model->phase.peek(), Phase::sent(BugReportDelivery::saved("/reports/bug-report.json")));
}

TEST_F(BugReportModelTest, SavingIsOnlyForAFailureWithAFallback) {
    auto model = make();
    type(*model, u"Заголовок");
    model->saveToFile();
    EXPECT_EQ(model->phase.peek(), Phase::editing());

    auto bare = make(true, false);
    type(*bare, u"Заголовок");
    server->answers.push_back(failure("нет"));
    bare->send();
    settle();
    bare->saveToFile();
    EXPECT_EQ(bare->phase.peek(), Phase::failed(u"нет"));
    EXPECT_TRUE(files->received.empty());
}

TEST_F(BugReportModelTest, AFailedSaveCanBeTriedAgain) {
    auto model = make();
    type(*model, u"Заголовок");
    server->answers.push_back(failure("нет сети"));
    files->answers.push_back(failure("Не удалось записать файл"));
    model->send();
    settle();
    model->saveToFile();
    settle();
    EXPECT_EQ(model->phase.peek(), Phase::failed(u"Не удалось записать файл"));
    model->saveToFile();
    settle();
    EXPECT_EQ(model->phase.peek().kind, Kind::sent);
    EXPECT_EQ(files->received.size(), 2u);
}

TEST_F(BugReportModelTest, WithoutAnAddressSendingSavesAFile) {
    auto model = make(false, true);
    EXPECT_FALSE(model->hasSender());
    type(*model, u"Заголовок");
    model->send();
    settle();
    EXPECT_EQ(files->received.size(), 1u);
    EXPECT_EQ(model->phase.peek(), Phase::sent(BugReportDelivery::saved("/reports/bug-report.json")));
}

TEST_F(BugReportModelTest, DiscardClearsTheTextsAndRenewsTheId) {
    auto model = make();
    model->draft.modify([](BugReportDraft& d) {
        d.title = u"Заголовок";
        d.details = u"Описание";
        d.includesSettings = false;
        d.settings = {{"a", u"1"}};
    });
    server->answers.push_back(failure("нет"));
    model->send();
    settle();
    const auto id = model->reportID();
    model->discard();
    EXPECT_NE(model->reportID(), id);
    EXPECT_EQ(model->phase.peek(), Phase::editing());
    EXPECT_TRUE(model->draft.peek().isBlank());
    EXPECT_FALSE(model->draft.peek().includesSettings);
    EXPECT_EQ(model->draft.peek().settings.size(), 1u);
}

TEST_F(BugReportModelTest, AnAnswerForAnEarlierReportIsIgnored) {
    auto model = make();
    type(*model, u"Заголовок");
    model->send();
    // Cancelled while the send was under way: the next report must not turn into "sent".
    model->discard();
    settle();
    EXPECT_EQ(server->received.size(), 1u);
    EXPECT_EQ(model->phase.peek(), Phase::editing());

    type(*model, u"Новый");
    model->send();
    model->startFresh(BugReportDraft{});
    settle();
    EXPECT_EQ(model->phase.peek(), Phase::editing());
}

TEST_F(BugReportModelTest, AModelLetGoWhileItsReportWaitsToGoIsFreedAndTheReportStillGoes) {
    auto model = make();
    type(*model, u"Заголовок");
    model->send();
    const std::weak_ptr<BugReportModel> weak = model;
    model.reset();
    // The queues it owns hold the send: it must not hold them and itself in turn.
    EXPECT_TRUE(weak.expired());
    settle();
    EXPECT_EQ(server->received.size(), 1u);
    EXPECT_EQ(main->pendingCount(), 0u);
}

TEST_F(BugReportModelTest, ChangesAreHeardOnlyWhenTheyChangeSomething) {
    auto model = make();
    int heard = 0;
    withObservationTracking([&] { (void)model->phase.get(); }, [&] { ++heard; });
    model->phase.set(Phase::editing());
    EXPECT_EQ(heard, 0);
    model->discard();  // already editing, texts already empty
    EXPECT_EQ(heard, 0);
}

}  // namespace
}  // namespace tekstush
