/*
 * Opens the update window for four outcomes of a check, reads back its texts and buttons, then
 * closes it and counts the calls of the closing callback. The QApplication is made on first use
 * and kept to the end.
 */
#include "UI/Updates/UpdateWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace tekstush {
namespace {

QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "test_UIUpdates";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Sorted, because the box may return its buttons in another order than they were added; the
// expected lists must be written in sorted order too.
QStringList buttonTexts(QMessageBox& box) {
    QStringList texts;
    for (auto* button : box.buttons()) texts << button->text();
    texts.sort();
    return texts;
}

TEST(UpdateWindow, ShowsTheOutcomeAndReportsItsClosing) {
    qtApp();
    struct Case {
        UpdateCheckOutcome outcome;
        QString text;
        QStringList buttons;
    } cases[] = {
        {{UpdateCheckOutcome::Kind::available, UpdateItem{"0.2.0", "https://example.org/get"}, {}},
         QStringLiteral("Доступна версия 0.2.0"),
         {QStringLiteral("Открыть страницу"), QStringLiteral("Позже")}},
        {{UpdateCheckOutcome::Kind::available, UpdateItem{"0.2.0", std::nullopt}, {}},
         QStringLiteral("Доступна версия 0.2.0"),
         {QStringLiteral("Позже")}},
        {{UpdateCheckOutcome::Kind::upToDate, std::nullopt, {}}, QStringLiteral("У вас последняя версия Текстуша"), {}},
        {{UpdateCheckOutcome::Kind::failed, std::nullopt, "Нет сети"},
         QStringLiteral("Не удалось проверить обновления"),
         {}},
    };
    for (const auto& c : cases) {
        int closed = 0;
        QMessageBox* box = showUpdateWindow(c.outcome, "0.1.0", [&] { ++closed; });
        EXPECT_EQ(box->text(), c.text);
        // An empty list in a case means that the buttons are not checked.
        if (!c.buttons.isEmpty()) EXPECT_EQ(buttonTexts(*box), c.buttons);
        if (c.outcome.kind == UpdateCheckOutcome::Kind::failed) {
            EXPECT_EQ(box->informativeText(), QString::fromUtf8("Нет сети"));
        }
        // Closes the box within the round, because the callback refers to closed, which ends with
        // it.
        box->done(0);
        EXPECT_EQ(closed, 1);
    }
}

}  // namespace
}  // namespace tekstush
