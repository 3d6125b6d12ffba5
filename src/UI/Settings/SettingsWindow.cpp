/*
 * Shows the place held by the controller's navigator as a window with a toolbar, a sidebar of tabs
 * and one page. Clicks on the sidebar, Back and Forward only change the navigator; a reaction on
 * the main queue then calls showPlace(), which updates the controls and replaces the page. The
 * QMainWindow is made by the first present() and kept when closed, and it is rebuilt only if the
 * window system has lost it. Its position and height are saved as it moves, resizes or closes and
 * restored when it is made.
 */
#include "UI/Settings/SettingsWindow.h"

#include "Core/SettingsUI/SettingsPlaces.h"
#include "Platform/ActivationHandBack.h"
#include "Platform/Defaults.h"
#include "Platform/WindowSystem.h"
#include "UI/Kit/ActivationYield.h"
#include "UI/Kit/SymbolIcon.h"
#include "UI/Settings/SettingsHeader.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QToolBar>

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace tekstush {

namespace {

// The key the window's frame is kept under in the preferences.
constexpr const char* frameKey = "NSWindow Frame TekstushSettings";
// Holds the tab's number on each row of the sidebar. The gaps between groups have no such value,
// which is how the handlers tell them from tabs.
constexpr int tabRole = Qt::UserRole + 1;

// Draws on 32 by 32 pixels at a ratio of 2, so the painter works in a square of 16 points. The
// symbol takes 12 of them, with a margin of 2 on each side.
QIcon tintedSymbol(std::string_view name, const QColor& color) {
    QPixmap pixmap(QSize(16, 16) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    drawSymbol(painter, name, QRectF(2, 2, 12, 12), color);
    return QIcon(pixmap);
}

}  // namespace

class SettingsWindow::Window final : public QMainWindow {
public:
    explicit Window(SettingsWindow& owner) : owner_(owner) {}

protected:
    // The frame is saved while the window still has its place, then the controller is told and Qt
    // closes the window. Only after that does activation go back to whoever had it, if a hand-back
    // was given.
    void closeEvent(QCloseEvent* event) override {
        owner_.saveFrame();
        owner_.controller_->windowWillClose();
        QMainWindow::closeEvent(event);
        if (auto handBack = owner_.handBack_) yieldActivation(this, [&] { handBack->handBack(); });
    }
    void moveEvent(QMoveEvent* event) override {
        QMainWindow::moveEvent(event);
        // make() moves and resizes the window before it is shown. Without this check, here and in
        // resizeEvent(), those steps would overwrite the saved frame.
        if (isVisible()) owner_.saveFrame();
    }
    void resizeEvent(QResizeEvent* event) override {
        QMainWindow::resizeEvent(event);
        if (isVisible()) owner_.saveFrame();
    }

private:
    SettingsWindow& owner_;
};

SettingsWindow::SettingsWindow(std::shared_ptr<SettingsWindowController> controller, SettingsPageContext context,
                               std::shared_ptr<Defaults> defaults, std::shared_ptr<ActivationHandBack> handBack)
    : controller_(std::move(controller)),
      context_(std::move(context)),
      defaults_(std::move(defaults)),
      handBack_(std::move(handBack)) {
    context_.actions = controller_->actions();
    // The callbacks hold the controller weakly, so one that outlives this window does not keep the
    // controller alive and does nothing once it is gone.
    std::weak_ptr<SettingsWindowController> weak = controller_;
    context_.open = [weak](SettingsSubpage subpage) {
        if (auto c = weak.lock()) c->open(subpage);
    };
    context_.openPermissions = [weak] {
        if (auto c = weak.lock()) c->openPermissions();
    };
}

SettingsWindow::~SettingsWindow() {
    alive_.reset();
    // Destroyed while the other members still exist, because the window's event handlers reach the
    // controller and the preferences through its owner.
    window_.reset();
}

bool SettingsWindow::isVisible() const {
    return window_ && window_->isVisible() && !window_->isMinimized() && !isGone();
}

// winId() would create a native window where there is none, so the created flag is tested first.
// Without a WindowSystem in the context the window never counts as gone.
bool SettingsWindow::isGone() const {
    return window_ && context_.windows && window_->testAttribute(Qt::WA_WState_Created) &&
           !context_.windows->exists(std::uint32_t(window_->winId()));
}

void SettingsWindow::present() {
    // Noted before this window is activated, and only when it is not up already; otherwise the
    // window to hand back to could be this one.
    if (handBack_ && !isVisible()) handBack_->noteActiveWindow();
    // A window another client destroyed is still shown as far as Qt knows, and showing it again shows
    // nothing: it is made anew.
    if (isGone()) {
        // discard() destroys the window without a closeEvent(), so the controller is told here
        // instead.
        controller_->windowWillClose();
        discard();
    }
    if (!window_) make();
    if (window_->isMinimized()) window_->showNormal();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

// The page, sidebar, actions and title label are children of the window and die with it, so their
// pointers are cleared too. A stale page_ would be deleted a second time by showPlace(). The title
// stays, for the next make().
void SettingsWindow::discard() {
    page_ = nullptr;
    shownPlace_.reset();
    window_.reset();
    sidebar_ = nullptr;
    detail_ = nullptr;
    back_ = forward_ = nullptr;
    toolbarTitle_ = nullptr;
}

// Kept even while there is no window; make() applies it later.
void SettingsWindow::setTitle(std::u16string_view title) {
    title_ = qstring(title);
    if (window_) window_->setWindowTitle(title_);
}

void SettingsWindow::make() {
    window_ = std::make_unique<Window>(*this);
    window_->setObjectName("SettingsWindow");
    // Closing the settings, even as the last open window, does not end the program.
    window_->setAttribute(Qt::WA_QuitOnClose, false);
    window_->setMinimumSize(width, minimumHeight);
    window_->setWindowTitle(title_);

    auto* toolbar = window_->addToolBar(QStringLiteral("Навигация"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->toggleViewAction()->setVisible(false);
    const QColor ink = window_->palette().color(QPalette::WindowText);
    back_ = toolbar->addAction(tintedSymbol("chevron.left", ink), QStringLiteral("Назад"));
    back_->setToolTip(QStringLiteral("Назад"));
    back_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
    forward_ = toolbar->addAction(tintedSymbol("chevron.right", ink), QStringLiteral("Вперёд"));
    forward_->setToolTip(QStringLiteral("Вперёд"));
    forward_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
    closesWithCtrlW(window_.get());
    toolbarTitle_ = new QLabel(toolbar);
    QFont bold = toolbarTitle_->font();
    bold.setBold(true);
    toolbarTitle_->setFont(bold);
    toolbarTitle_->setContentsMargins(12, 0, 0, 0);
    toolbar->addWidget(toolbarTitle_);
    std::weak_ptr<SettingsWindowController> weak = controller_;
    // With the window as context object, this connection and those below end when it is discarded.
    QObject::connect(back_, &QAction::triggered, window_.get(), [weak] {
        if (auto c = weak.lock()) c->navigator().goBack();
    });
    QObject::connect(forward_, &QAction::triggered, window_.get(), [weak] {
        if (auto c = weak.lock()) c->navigator().goForward();
    });

    auto* central = new QWidget;
    auto* columns = new QHBoxLayout(central);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    sidebar_ = new QListWidget(central);
    sidebar_->setObjectName("SettingsSidebar");
    sidebar_->setFixedWidth(sidebarWidth);
    sidebar_->setIconSize(QSize(20, 20));
    sidebar_->setFrameShape(QFrame::NoFrame);
    sidebar_->setSpacing(1);
    sidebar_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette side = sidebar_->palette();
    side.setColor(QPalette::Base, side.color(QPalette::Window));
    sidebar_->setPalette(side);
    // Rows highlighted as rounded pills inset from the window's edge, as the rest of the window draws, not
    // the stock square bar from edge to edge; the palette's roles keep them in the scheme shown.
    sidebar_->setStyleSheet(
        QStringLiteral(
            "QListWidget#SettingsSidebar { padding: 2px %1px; outline: none; }"
            "QListWidget#SettingsSidebar::item { border-radius: 6px; padding-left: 4px; color: palette(window-text); }"
            "QListWidget#SettingsSidebar::item:hover { background: rgba(128, 128, 128, 0.14); }"
            "QListWidget#SettingsSidebar::item:selected { background: palette(highlight); color: "
            "palette(highlighted-text); }")
            .arg(sidebarInset));
    bool firstGroup = true;
    for (const auto& group : SettingsTabs::sidebarGroups()) {
        if (!firstGroup) {
            auto* gap = new QListWidgetItem(sidebar_);
            // Without flags a gap can be neither selected nor reached with the arrow keys.
            gap->setFlags(Qt::NoItemFlags);
            gap->setSizeHint(QSize(sidebarWidth - 2 * sidebarInset - 2, 10));
        }
        firstGroup = false;
        for (SettingsTab tab : group) {
            auto* item = new QListWidgetItem(QIcon(SettingsTabIcon::pixmap(tab, 20, 2)),
                                             qstring(SettingsTabs::title(tab)), sidebar_);
            item->setData(tabRole, static_cast<int>(tab));
            item->setSizeHint(QSize(sidebarWidth - 2 * sidebarInset - 2, 30));
        }
    }
    // A click or the arrow keys; the selection the window sets itself leads to the place it shows already.
    QObject::connect(sidebar_, &QListWidget::currentItemChanged, window_.get(), [this, weak](QListWidgetItem* item) {
        // showPlace() sets the flag while it highlights a row. Without it, opening a subpage would
        // highlight its tab, and this handler would go to the bare tab and close the subpage
        // again.
        if (followingPlace_) return;
        const QVariant tab = item ? item->data(tabRole) : QVariant();
        // An invalid variant would turn into 0 in toInt() and pass for a tab.
        if (!tab.isValid()) return;
        if (auto c = weak.lock()) c->navigator().go({static_cast<SettingsTab>(tab.toInt()), std::nullopt});
    });
    // A click on the tab already highlighted leaves the subpage open under it for the tab itself, which
    // changes no current item.
    QObject::connect(sidebar_, &QListWidget::itemClicked, window_.get(), [weak](QListWidgetItem* item) {
        const QVariant tab = item ? item->data(tabRole) : QVariant();
        if (!tab.isValid()) return;
        if (auto c = weak.lock()) c->navigator().go({static_cast<SettingsTab>(tab.toInt()), std::nullopt});
    });
    columns->addWidget(sidebar_);
    detail_ = new QWidget(central);
    detail_->setLayout(new QHBoxLayout);
    detail_->layout()->setContentsMargins(0, 0, 0, 0);
    columns->addWidget(detail_, 1);
    window_->setCentralWidget(central);

    // The page is made anew at every change of place, Back and Forward included.
    follow(
        window_.get(), context_.mainQueue,
        [weak] {
            // The values are read only to have their changes tracked. The two stacks count as well
            // as the location, since they decide whether Back and Forward are enabled.
            if (auto c = weak.lock()) {
                (void)c->navigator().location().get();
                (void)c->navigator().backStack().get();
                (void)c->navigator().forwardStack().get();
            }
        },
        [this] { showPlace(); });

    window_->resize(width, height);
    bool placed = false;
    if (defaults_) {
        if (const auto saved = defaults_->object(frameKey)) {
            if (const auto* text = saved->as<std::string>()) {
                int x = 0, y = 0, h = 0;
                // The text is "x y height", so "120 80 900" puts the corner at 120, 80 and makes
                // the window 900 high. The width is not stored, as it is the same constant each
                // time. Text that does not parse, or a height out of range, leaves the default
                // size and counts as not placed.
                if (std::sscanf(text->c_str(), "%d %d %d", &x, &y, &h) == 3 && h >= minimumHeight && h < 10000) {
                    window_->resize(width, h);
                    window_->move(x, y);
                    placed = true;
                }
            }
        }
    }
    // A frame saved on a monitor unplugged since would open the window where nobody sees it.
    const QScreen* screen =
        placed ? QGuiApplication::screenAt(window_->pos() + QPoint(window_->width() / 2, 0)) : nullptr;
    // Reached with no saved frame, or with one whose top edge has its middle on no screen. In the
    // second case the saved height is dropped along with the position.
    if (!screen) {
        if (placed) window_->resize(width, height);
        placed = false;
        screen = QGuiApplication::primaryScreen();
    }
    if (screen) {
        // The upper bound below is at least minimumHeight, because std::clamp needs its bounds in
        // order even on a screen lower than that.
        const QRect available = screen->availableGeometry();
        // On a screen lower than the window the title bar stays within reach.
        const int h = std::clamp(window_->height(), minimumHeight, std::max(minimumHeight, available.height()));
        window_->resize(width, h);
        if (!placed) window_->move(available.center() - QPoint(width / 2, h / 2));
        // Applies to restored and centred windows alike. A window 500 high centred on 400
        // available points would start about 50 above the top, and this brings it down to the
        // edge.
        window_->move(window_->x(), std::max(window_->y(), available.top()));
    }
    // follow() reacts to later changes, so the first page is put in here.
    showPlace();
}

void SettingsWindow::showPlace() {
    if (!window_) return;
    const SettingsNavigator& navigator = controller_->navigator();
    const SettingsLocation location = navigator.location().peek();
    back_->setEnabled(!navigator.backStack().peek().empty());
    forward_->setEnabled(!navigator.forwardStack().peek().empty());
    // The page header shows a tab's title; the toolbar shows a subpage's.
    toolbarTitle_->setText(location.subpage ? qstring(title(location)) : QString());
    followingPlace_ = true;
    for (int row = 0; row < sidebar_->count(); ++row) {
        QListWidgetItem* item = sidebar_->item(row);
        if (item->data(tabRole).isValid() && item->data(tabRole).toInt() == static_cast<int>(location.tab))
            sidebar_->setCurrentItem(item);
    }
    followingPlace_ = false;
    // A change of the stacks alone, or a repeated call, keeps the page and whatever the user has
    // half done on it.
    if (page_ && shownPlace_ == location) return;
    // Deleting the page also takes it out of the layout, which leaves room for the new one. On the
    // first call page_ is null and this does nothing.
    delete page_;
    shownPlace_ = location;
    page_ = makeSettingsPage(location, context_);
    detail_->layout()->addWidget(page_);
}

void SettingsWindow::saveFrame() {
    if (!defaults_ || !window_) return;
    // The frame's corner, where move() puts it back, and the content's height.
    const QPoint corner = window_->pos();
    // Three ints take at most 11 characters each, so with two spaces and the end mark 36 bytes
    // suffice.
    char text[64];
    std::snprintf(text, sizeof text, "%d %d %d", corner.x(), corner.y(), window_->height());
    defaults_->set(frameKey, std::string(text));
}

}  // namespace tekstush
