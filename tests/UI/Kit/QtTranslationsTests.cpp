// Qt's own texts that the user meets read in Russian.

#include "KitApp.h"
#include "UI/Kit/QtTranslations.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace tekstush {
namespace {

// An action's text as the menu shows it: no mnemonic mark, no shortcut after the tab.
QString shown(const QAction* action) {
    return action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
}

TEST(QtTranslations, TextFieldMenuAndDialogButtonsAreRussian) {
    auto& app = testing::kitApp();
    ASSERT_TRUE(QtTranslations::install(app));

    QLineEdit field(QStringLiteral("слово"));
    field.selectAll();
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator()) texts << shown(action);
    for (const QString& expected :
         {QStringLiteral("Отменить действие"), QStringLiteral("Вырезать"), QStringLiteral("Копировать"),
          QStringLiteral("Вставить"), QStringLiteral("Удалить"), QStringLiteral("Выделить всё")})
        EXPECT_TRUE(texts.contains(expected)) << texts.join(u'|').toStdString();

    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Отмена"));
    EXPECT_NE(buttons.button(QDialogButtonBox::Ok)->text(), QStringLiteral("&OK"));
}

}  // namespace
}  // namespace tekstush
