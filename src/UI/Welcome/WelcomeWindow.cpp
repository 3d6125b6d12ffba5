/*
 * Builds the welcome window on demand and leads the user through its steps. WelcomeWindow::show()
 * makes a window with a WelcomeView inside, and closing it clears both pointers, so the next
 * show() starts afresh from the kept context. Markers and footer buttons lead to
 * WelcomeView::go(), where flow_ accepts or refuses the step and showStep() then replaces the page
 * and updates the footer. The main button's title also follows the language model's status,
 * through showPrimary() alone, so a status change does not rebuild the page.
 */
#include "UI/Welcome/WelcomeWindow.h"

#include "Core/Settings/AppSettings.h"
#include "Core/SettingsUI/LanguageModelRow.h"
#include "UI/Kit/ActivationYield.h"
#include "UI/Kit/LinkButton.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Settings/SettingsPages.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace tekstush {

namespace {

// One step's marker: a wide capsule for the current step, a dot before and after it.
class StepMarker final : public QAbstractButton {
public:
    // Without a focus policy a click on a marker leaves the keyboard focus where it was.
    StepMarker(WelcomeStep step, QWidget* parent) : QAbstractButton(parent), step_(step) {
        setToolTip(qstring(WelcomeSteps::title(step)));
        setAccessibleName(qstring(WelcomeSteps::markerLabel(step)));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    void setCurrent(WelcomeStep current) {
        current_ = current;
        // Qt ignores setChecked() on a button that is not checkable, so this has to come first.
        setCheckable(true);
        setChecked(step_ == current);
        // The 4 and the 12 are room around the painted shape: the current marker is 24 by 19 with
        // a 20 by 7 capsule, the others 11 by 19 with a 7 by 7 dot. paintEvent() takes off the
        // same margins, so change both together.
        setFixedSize((step_ == current ? 20 : 7) + 4, 7 + 12);
        update();
    }
    WelcomeStep step() const { return step_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::WindowText);
        // Positions are compared, not the steps themselves: steps already passed are drawn
        // stronger (0.35) than those still ahead (0.15).
        const auto at = WelcomeSteps::position(step_), now = WelcomeSteps::position(current_);
        if (at == now)
            fill = palette().color(QPalette::Highlight);
        else
            fill.setAlphaF(at < now ? 0.35 : 0.15);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        // The radius is half the height of 7, which makes a 7 wide shape a circle and a 20 wide
        // one a capsule.
        p.drawRoundedRect(QRectF(2, 6, width() - 4, 7), 3.5, 3.5);
    }

private:
    WelcomeStep step_;
    WelcomeStep current_ = WelcomeStep::hello;
};

}  // namespace

// Lays out markers, page area and footer from top to bottom. The widgets must all exist before
// showStep() runs at the end, since it touches each of them.
WelcomeView::WelcomeView(WelcomeContext context, std::function<void()> close, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), close_(std::move(close)) {
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 0);
    column->setSpacing(0);

    markers_ = new QWidget(this);
    markers_->setObjectName(QStringLiteral("welcomeMarkers"));
    auto* row = new QHBoxLayout(markers_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addStretch(1);
    for (const auto step : WelcomeSteps::all) {
        auto* marker = new StepMarker(step, markers_);
        connect(marker, &QAbstractButton::clicked, this, [this, step] { go(step); });
        row->addWidget(marker);
    }
    row->addStretch(1);
    column->addWidget(markers_);

    pageArea_ = new QWidget(this);
    auto* area = new QVBoxLayout(pageArea_);
    area->setContentsMargins(0, 0, 0, 0);
    column->addWidget(pageArea_, 1);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(24, 18, 24, 18);
    footer->setSpacing(10);
    skip_ = new LinkButton(QStringLiteral("Пропустить"), this);
    connect(skip_, &QPushButton::clicked, this, [this] { go(WelcomeStep::done); });
    footer->addWidget(skip_);
    footer->addStretch(1);
    back_ = new QPushButton(QStringLiteral("Назад"), this);
    back_->setMinimumWidth(70);
    connect(back_, &QPushButton::clicked, this, [this] {
        // The first step has no previous one, and then the click does nothing.
        if (const auto before = WelcomeSteps::previous(flow_.step())) go(*before);
    });
    footer->addWidget(back_);
    primary_ = new QPushButton(this);
    primary_->setMinimumWidth(70);
    primary_->setDefault(true);
    primary_->setAutoDefault(true);
    connect(primary_, &QPushButton::clicked, this, [this] {
        // On the last step there is no next one, and the same button closes the window.
        if (const auto following = WelcomeSteps::next(flow_.step()))
            go(*following);
        else if (close_)
            close_();
    });
    footer->addWidget(primary_);
    column->addLayout(footer);
    // go() is not called for the starting step, so its page is built here.
    showStep();
    // "Позже" turns to "Далее" as soon as a download starts, and back after it fails.
    follow(
        this, context_.mainQueue, [context = context_] { (void)languageModelStatus(context); },
        [this] { showPrimary(); });
}

void WelcomeView::showPrimary() {
    const auto step = flow_.step();
    primary_->setText(qstring(
        WelcomeSteps::primaryTitle(step, WelcomeSteps::offersLanguageModelLater(step, languageModelStatus(context_)))));
}

// A target that flow_ refuses leaves page, markers and footer untouched.
void WelcomeView::go(WelcomeStep target) {
    if (!flow_.go(target)) return;
    showStep();
}

void WelcomeView::showStep() {
    const auto step = flow_.step();
    for (auto* marker : markers_->findChildren<StepMarker*>()) marker->setCurrent(step);
    // The old page goes before the new one is added, so the layout holds one page at a time. On
    // the first call page_ is null and the delete does nothing.
    delete page_;
    page_ = makeWelcomePage(step, context_);
    pageArea_->layout()->addWidget(page_);
    skip_->setVisible(WelcomeSteps::hasSkip(step));
    back_->setVisible(WelcomeSteps::previous(step).has_value());
    showPrimary();
    primary_->setFocus();
}

// A store takes precedence over the function in the context; with neither, the model counts as
// unavailable.
LanguageModelStatus languageModelStatus(const WelcomeContext& context) {
    if (context.languageModel) return LanguageModelRow::status(context.languageModel->kind().get());
    return context.languageModelStatus ? context.languageModelStatus() : LanguageModelStatus::unavailable;
}

WelcomeWindow::WelcomeWindow(WelcomeContext context, std::function<void(QWidget*)> closed)
    : context_(std::move(context)), closed_(std::move(closed)) {}

// The pointer is null when no window is open, and deleting null does nothing. The view goes with
// its parent window.
WelcomeWindow::~WelcomeWindow() {
    delete window_.data();
}

void WelcomeWindow::show() {
    if (!window_) {
        // Both pointers are cleared before closed_ runs, so code called from there already finds
        // no open window and a later show() makes a new one.
        auto* window = new ClosingWindow([this](QWidget* closing) {
            window_ = nullptr;
            view_ = nullptr;
            if (closed_) closed_(closing);
        });
        window->setWindowTitle(QStringLiteral("Что я умею"));
        closesWithCtrlW(window);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The view is a child of the window, so the window pointer captured here stays valid for
        // as long as the view can call it.
        auto* view = new WelcomeView(
            context_, [window] { window->close(); }, window);
        layout->addWidget(view);
        window->setFixedSize(width, height);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect available = screen->availableGeometry();
            // The window's own centre is subtracted from the screen's, which gives the top left
            // corner to move to.
            const QPoint centred = available.center() - window->rect().center();
            // On a screen lower than the window its title bar stays on the screen.
            window->move(centred.x(), std::max(centred.y(), available.top()));
        }
        window_ = window;
        view_ = view;
    }
    // Only a window that is really put on screen counts as the welcome having been shown.
    if (!context_.settings->welcomeShown.peek()) context_.settings->welcomeShown.set(true);
    window_->show();
    // An open window may lie behind others, where show() alone changes nothing, so it is raised
    // and activated too.
    window_->raise();
    window_->activateWindow();
}

}  // namespace tekstush
