/*
 * Builds the settings controls as real Qt widgets and checks how they lay out, paint and answer
 * input. Where a look has no getter, a test draws the widget or its icon into an image and
 * measures the pixels; where input matters, it sends the wheel, enter, leave or click itself.
 * Every test calls settingsApp() first, because widgets need a QApplication. That application is
 * shared by the tests in the process, so a test that changes its palette has to put the old one
 * back.
 */
#include "UI/Settings/SettingsWindowFixture.h"

#include "UI/Kit/ShotPalette.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Settings/SettingsHeader.h"

#include <QtTest/qtestspontaneevent.h>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using tekstush::testing::settingsApp;
using tekstush::testing::widgetsOf;

TEST(SettingsSection, HeaderAndFooterOnlyWhenGiven) {
    settingsApp();
    struct Case {
        std::optional<QString> title, help, footer;
        bool header, helpIcon, footerShown;
    };
    // The help icon belongs to the header: the second case gives a help text without a title and
    // expects neither a header nor an icon.
    const Case cases[] = {
        {"Обновления", "Пояснение", std::nullopt, true, true, false},
        {std::nullopt, "Пояснение", "Сноска", false, false, true},
        {std::nullopt, std::nullopt, std::nullopt, false, false, false},
        {"", std::nullopt, "", true, false, true},  // an empty text still counts as given
    };
    for (const Case& c : cases) {
        SettingsSection section(c.title, c.help, c.footer);
        // Needed for the footer check, since isVisible() is false for a child as long as its
        // window is hidden.
        section.show();
        EXPECT_EQ(section.title() != nullptr, c.header);
        EXPECT_EQ(widgetsOf<SettingsHelpIcon>(&section).empty(), !c.helpIcon);
        // The two parts report absence differently: title() is null without a title, while
        // footer() is dereferenced in every case and is merely hidden when no text was given.
        EXPECT_EQ(section.footer()->isVisible(), c.footerShown);
    }
}

// Turning the wheel to scroll the page must not change the picker or slider that passes under the pointer.
TEST(SettingsForm, TheWheelScrollsThePagePastItsControlsAndMovesOnlyAClickedOne) {
    settingsApp();
    SettingsForm form;
    auto* section = new SettingsCard;
    auto* picker = new QComboBox;
    picker->addItems({"5", "10", "20", "30", "50"});
    picker->setCurrentIndex(2);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 10);
    slider->setValue(5);
    section->addRow(new SettingsRow("Записей в ленте", std::nullopt, std::nullopt, picker));
    section->addRow(new SettingsRow("Размер угла", std::nullopt, std::nullopt, slider));
    // Thirty filler rows make the content far taller than the 200-pixel form, which gives the
    // scroll bar room to move.
    for (int i = 0; i < 30; ++i) section->addRow(new SettingsRow("Строка", std::nullopt, std::nullopt, nullptr));
    form.addSection(section);
    form.resize(400, 200);
    form.show();
    // Lets the layout settle, so the scroll bar has its range before its value is compared.
    QApplication::processEvents();
    // Showing the window may have given the picker the focus, and the first half of the test is
    // about controls without it.
    picker->clearFocus();

    // Sends one wheel notch down (an angle delta of -120) to the centre of the control, with the
    // position given both in its own and in global coordinates.
    const auto turn = [](QWidget* control) {
        const QPointF at(control->width() / 2.0, control->height() / 2.0);
        QWheelEvent wheel(at, control->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        // As from the mouse: only such a wheel goes on to the parents of a control that leaves it.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        // notify() is called directly because sendEvent() would clear the spontaneous mark set
        // just before.
        qApp->notify(control, &wheel);
    };
    for (QWidget* control : std::initializer_list<QWidget*>{picker, slider}) {
        // Read anew for each control, as the turn over the previous one has already moved the
        // page.
        const int before = form.verticalScrollBar()->value();
        turn(control);
        EXPECT_GT(form.verticalScrollBar()->value(), before) << control->metaObject()->className();
    }
    EXPECT_EQ(picker->currentIndex(), 2);
    EXPECT_EQ(slider->value(), 5);

    // A widget has the keyboard focus only while its window is active, so setFocus() on the picker
    // would not take effect before this.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    picker->setFocus();
    turn(picker);
    EXPECT_EQ(picker->currentIndex(), 3) << "a picker the user clicked takes the wheel";
}

TEST(SettingsRow, ADisabledAncestorDimsTheTextsNotTheControl) {
    settingsApp();
    QWidget page;
    auto* button = new QPushButton("Открыть");
    auto* row = new SettingsRow("Окно истории", QString(), std::nullopt, button, &page);
    ASSERT_NE(row->subtitle(), nullptr) << "an empty subtitle still has its line";
    // Only the page is disabled. The row and the button get the state from their ancestor, and
    // enabling the page must bring the texts back to full opacity.
    page.setEnabled(false);
    EXPECT_DOUBLE_EQ(row->textOpacity(), 0.45);
    // Checked with a tolerance because a colour may round its alpha, whereas textOpacity() is
    // compared as the plain number.
    EXPECT_NEAR(row->title()->palette().color(QPalette::WindowText).alphaF(), 0.45, 0.01);
    EXPECT_FALSE(button->isEnabled());
    page.setEnabled(true);
    EXPECT_DOUBLE_EQ(row->textOpacity(), 1.0);
    EXPECT_NEAR(row->title()->palette().color(QPalette::WindowText).alphaF(), 1.0, 0.01);
}

// A title beside a help icon takes the one line it needs where the row has the room, and wraps only where
// it has not.
TEST(SettingsRow, AShortTitleWithHelpStaysOnOneLine) {
    settingsApp();
    // At 600 pixels the title has room for one line, at 120 it does not. Each width gets a page of
    // its own, so no layout is carried over.
    for (const int width : {600, 120}) {
        QWidget page;
        auto* box = new QVBoxLayout(&page);
        auto* row = new SettingsRow("Подсказывать при наборе", QStringLiteral("Набрали «спас»"),
                                    QStringLiteral("Пояснение"), new QPushButton("x"), &page);
        box->addWidget(row);
        page.resize(width, 200);
        page.show();
        QApplication::processEvents();
        const QFontMetrics metrics(row->title()->font());
        SCOPED_TRACE(width);
        // One comparison covers both directions: at 600 the label must be at least as wide as its
        // text on one line, and at 120 it must be narrower, which means the text has wrapped.
        EXPECT_EQ(row->title()->width() >= metrics.horizontalAdvance(row->title()->text()), width == 600);
        EXPECT_LE(row->title()->geometry().right(), row->width());
    }
}

TEST(SymbolButton, ADisabledOneDrawsItsSymbolFaded) {
    settingsApp();
    QToolButton* button = symbolButton("minus", QStringLiteral("Удалить выбранные"), nullptr);
    // The button is made without a parent, so nothing in Qt would delete it; this pointer does.
    std::unique_ptr<QToolButton> owner(button);
    // Returns the highest alpha in the icon for a mode, that is, its most opaque pixel. Fading
    // lowers that value wherever the symbol's strokes lie.
    const auto darkest = [&](QIcon::Mode mode) {
        const QImage image = button->icon().pixmap(QSize(16, 16), 1.0, mode).toImage();
        int alpha = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) alpha = std::max(alpha, image.pixelColor(x, y).alpha());
        return alpha;
    };
    const int normal = darkest(QIcon::Normal);
    EXPECT_GT(normal, 100);
    // With a normal alpha of 255 the limit is 153, so the disabled symbol must be clearly fainter
    // and not just differ by rounding.
    EXPECT_LT(darkest(QIcon::Disabled), normal * 0.6);
}

// Keyboard focus shows on a switch that is on as well as on one that is off, and on the help icon: the
// accent ring stands apart from the accent track.
TEST(SettingsSwitch, KeyboardFocusShowsWhetherOnOrOff) {
    settingsApp();
    QWidget page;
    auto* toggle = new SettingsSwitch(QStringLiteral("Включён"), &page);
    auto* help = new SettingsHelpIcon(QStringLiteral("Пояснение"), &page);
    // The page has no layout, so the switch is sized and the icon placed by hand.
    toggle->resize(toggle->sizeHint());
    help->move(60, 0);
    page.show();
    page.activateWindow();
    // The page must be the active window, or the hasFocus() assertions below fail.
    QApplication::setActiveWindow(&page);
    const QColor accent = page.palette().color(QPalette::Highlight);
    // Accent pixels on the switch's outermost two pixels, or anywhere on the icon.
    const auto ring = [&](QWidget& widget, bool edgeOnly) {
        const QImage image = widget.grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                // The frame is two pixels deep on every side. Counting only there keeps out the
                // track, which is itself in the accent colour when the switch is on.
                const bool edge = x < 2 || y < 2 || x >= image.width() - 2 || y >= image.height() - 2;
                const QColor c = image.pixelColor(x, y);
                // Near-transparent pixels are left out. The distance is the sum of the three
                // channel differences: 30 + 30 + 29 = 89 still counts as accent, 30 + 30 + 30 = 90
                // does not.
                count += (edge || !edgeOnly) && c.alpha() > 100 &&
                         std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) +
                                 std::abs(c.blue() - accent.blue()) <
                             90;
            }
        return count;
    };
    for (const bool on : {false, true}) {
        toggle->setChecked(on);
        // On the second pass the switch still has the focus from the first, which would put the
        // ring into the count meant to be without it.
        toggle->clearFocus();
        const int unfocused = ring(*toggle, true);
        toggle->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(toggle->hasFocus());
        // Compared with the same switch in the same state, so accent pixels that being on brings
        // to the edge do not pass for a ring.
        EXPECT_GT(ring(*toggle, true), unfocused + 20) << (on ? "on" : "off");
    }
    const int plain = ring(*help, false);
    help->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(help->hasFocus());
    EXPECT_GT(ring(*help, false), plain + 10);
}

// A switch that cannot be flipped shows no accent in either scheme, on or off: the dark palette gives its
// disabled group the live accent, and dimming that alone left a bright blue switch that looked live. One that
// can be flipped shows its accent when on.
TEST(SettingsSwitch, OnlyALiveSwitchShowsTheAccent) {
    settingsApp();
    // Kept to be restored at the end, because the palette belongs to the application that other
    // tests use too.
    const QPalette light = QApplication::palette();
    for (const bool dark : {false, true}) {
        // Set before the switch is made, so that it and the ground colour below start from the
        // scheme under test.
        QApplication::setPalette(dark ? shotDarkPalette() : light);
        SettingsSwitch toggle(QStringLiteral("Включён"));
        toggle.resize(toggle.sizeHint());
        const QColor ground = toggle.palette().color(QPalette::Active, QPalette::Window);
        const auto accentPixels = [&] {
            // An opaque image filled with the window colour makes half-transparent paint blend as
            // it would on a page; a new QImage has undefined contents until filled.
            QImage image(toggle.size(), QImage::Format_RGB32);
            image.fill(ground);
            toggle.render(&image);
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    // A pixel of (60, 120, 200) gives 200 - 120 = 80 and counts, while a grey of
                    // (128, 128, 128) gives 0 and does not.
                    const QColor c = image.pixelColor(x, y);
                    // Bluer than it is red or green by far, as the accent is even half covered and no grey is.
                    count += c.blue() - std::max(c.red(), c.green()) > 30;
                }
            return count;
        };
        const std::string scheme = dark ? "dark" : "light";
        for (const bool on : {false, true}) {
            toggle.setChecked(on);
            toggle.setEnabled(false);
            EXPECT_EQ(accentPixels(), 0) << scheme << (on ? ", on" : ", off");
        }
        // The loop ended with the switch on, so enabling it is the only change between no accent
        // and the accent expected here.
        toggle.setEnabled(true);
        EXPECT_GT(accentPixels(), 50) << scheme;
    }
    QApplication::setPalette(light);
}

TEST(SettingsHelpIcon, OpensAfterARestOrAtOnceOnAClickAndClosesWhenLeft) {
    settingsApp();
    QWidget page;
    auto* icon = new SettingsHelpIcon("Раз в день я заглядываю", &page);
    page.show();
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    // The event is sent by hand, so the test does not depend on where the real pointer is.
    QApplication::sendEvent(icon, &enter);
    QTest::qWait(SettingsHelpIcon::hoverDelayMs / 3);
    EXPECT_FALSE(icon->isPresented()) << "too short a rest opens nothing";
    // Together with the third already waited this makes 4/3 of the delay, safely past the moment
    // of opening.
    QTest::qWait(SettingsHelpIcon::hoverDelayMs);
    EXPECT_TRUE(icon->isPresented());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(icon, &leave);
    EXPECT_FALSE(icon->isPresented());

    // A click during the wait opens it at once; the cancelled wait does nothing later.
    QApplication::sendEvent(icon, &enter);
    // Arrives right after the enter event, while the hover wait is still running, and the check
    // follows with no wait between.
    icon->click();
    EXPECT_TRUE(icon->isPresented());
    icon->click();
    EXPECT_TRUE(icon->isPresented()) << "a click never hides it";
    // Twice the delay gives a wait that was not cancelled time to fire before the pointer leaves.
    QTest::qWait(SettingsHelpIcon::hoverDelayMs * 2);
    QApplication::sendEvent(icon, &leave);
    EXPECT_FALSE(icon->isPresented());
    // The accessible name is a fixed word, not the help text handed to the constructor.
    EXPECT_EQ(icon->accessibleName(), "Пояснение");
}

TEST(StatusPill, ShowsTheTextOfItsState) {
    settingsApp();
    // The flag picks the text: true shows the first, false the second. Both pills have the same
    // first text, and the longer second one lets the widths be compared.
    StatusPill ok(true, "Выдано", "Не выдано"), failed(false, "Выдано", "Очень длинное «не выдано»");
    EXPECT_EQ(ok.text(), "Выдано");
    EXPECT_EQ(failed.text(), "Очень длинное «не выдано»");
    EXPECT_GT(failed.sizeHint().width(), ok.sizeHint().width()) << "a long text widens the pill, never wraps";
}

TEST(SettingsNavigationRow, OpensItsSubpage) {
    settingsApp();
    std::vector<SettingsSubpage> opened;
    SettingsNavigationRow row(SettingsSubpage::history, "Что записывать и сколько хранить", "21 запись",
                              [&](SettingsSubpage subpage) { opened.push_back(subpage); });
    SettingsNavigationRow bare(SettingsSubpage::autoPairs, std::nullopt, std::nullopt, {});
    // The row stands in no layout here, so its height has to be asked for at the chosen width.
    row.resize(500, row.heightForWidth(500));
    row.show();
    // The click lands 20 pixels from the right end of a 500-pixel row, away from the title, since
    // the whole row has to react.
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(480, row.height() / 2));
    EXPECT_EQ(opened, std::vector{SettingsSubpage::history});
    // No title was passed in: the name follows from the subpage, and the third argument becomes
    // the description, empty when not given.
    EXPECT_EQ(row.accessibleName(), "История буфера");
    EXPECT_EQ(row.accessibleDescription(), "21 запись");
    EXPECT_EQ(bare.accessibleDescription(), "");
    EXPECT_GT(row.heightForWidth(300), bare.heightForWidth(300)) << "a subtitle adds lines";
}

}  // namespace
}  // namespace tekstush
