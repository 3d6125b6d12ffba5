/*
 * Builds the widget for a place in the settings and supplies the helpers that its pages share.
 * makeSettingsPage creates an empty form, picks the content by subpage or tab, and passes the form
 * to functions that append sections. Controls take their first value directly, write back on a
 * click, and are brought up to date through follow, which ties a pair of callbacks to the lifetime
 * of a widget. The permission sections and the version row are replaced whole when what they show
 * changes, while switches are only set again.
 */
#include "UI/Settings/SettingsPages.h"

#include "Core/Settings/AppSettings.h"
#include "Core/SettingsUI/GeneralPage.h"
#include "Core/SettingsUI/PermissionRows.h"
#include "Core/SettingsUI/SettingsPlaces.h"
#include "UI/Kit/SymbolIcon.h"
#include "UI/Settings/SettingsHeader.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tekstush {

namespace {

// A child object that does nothing but hold a share of something: Qt deletes it along with its
// parent, and the share goes then. A shared_ptr to void still destroys the object by its real
// type, so anything can be kept this way.
class Keeper final : public QObject {
public:
    Keeper(QObject* parent, std::shared_ptr<void> kept) : QObject(parent), kept_(std::move(kept)) {}

private:
    std::shared_ptr<void> kept_;
};

// The two halves of one observation: track reads the values to be followed, react brings the
// widget up to date. They sit in one object so that a single share keeps both.
struct Watch {
    std::function<void()> track, react;
};

// An empty action is allowed and gives a button that does nothing; calling an empty std::function
// would throw. The connection has the button as its context, so the action is released with it.
QPushButton* pushButton(std::u16string_view title, std::function<void()> action, QWidget* parent = nullptr) {
    auto* button = new QPushButton(qstring(title), parent);
    QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] {
        if (action) action();
    });
    return button;
}

// The one-line status under the general page's header.
class AppStatusLine final : public QWidget {
public:
    explicit AppStatusLine(const SettingsPageContext& context) {
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        dot_ = new QWidget(this);
        dot_->setFixedSize(7, 7);
        text_ = new QLabel(this);
        QPalette p = text_->palette();
        p.setColor(QPalette::WindowText, secondaryTextColor(p));
        text_->setPalette(p);
        line->addWidget(dot_);
        line->addWidget(text_);
        // The tracking half computes the whole status and drops the result: the reads made on the
        // way are what matters. Anything new that appStatus reads is thereby tracked without a
        // second list here.
        follow(
            this, context.mainQueue,
            [settings = context.settings, state = context.state] { (void)appStatus(*settings, *state); },
            [this, settings = context.settings, state = context.state] { show(appStatus(*settings, *state)); });
        show(appStatus(*context.settings, *context.state));
    }
    QString text() const { return text_->text(); }

private:
    // Any status colour other than green and orange falls back to the secondary text colour of the
    // palette.
    void show(const AppStatus& status) {
        text_->setText(qstring(status.text));
        QColor color = status.color == AppStatus::Color::green    ? QColor(52, 199, 89)
                       : status.color == AppStatus::Color::orange ? QColor(255, 149, 0)
                                                                  : secondaryTextColor(palette());
        // The name is written with its alpha so that a translucent text colour keeps its strength
        // in the style sheet; the green comes out as #ff34c759.
        dot_->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(color.name(QColor::HexArgb)));
    }
    QWidget* dot_;
    QLabel* text_;
};

// Picks the callback that belongs to a button's action. The result is a copy and may be empty if
// the callback was not supplied, which pushButton accepts.
std::function<void()> permissionAction(PermissionAction action, const SettingsActions& actions) {
    switch (action) {
        case PermissionAction::requestAccessibility:
            return actions.requestAccessibility;
        case PermissionAction::restartEventTap:
            return actions.restartEventTap;
        case PermissionAction::relaunch:
            return actions.relaunch;
        case PermissionAction::resetAccessibility:
            return actions.resetAccessibility;
    }
    // The switch has no default, so that a compiler can warn about an action added without a case;
    // a value outside the enumeration ends here with an empty callback.
    return {};
}

// The help card and the three permission sections, rebuilt when a flag they show changes.
class PermissionsSettingsView final : public QWidget {
public:
    explicit PermissionsSettingsView(const SettingsPageContext& context)
        : state_(context.state), actions_(context.actions) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(18);
        follow(
            this, context.mainQueue, [state = state_] { (void)PermissionFlags::read(*state); }, [this] { rebuild(); });
        rebuild();
    }

private:
    // Compares the current flags with those last shown and replaces all the sections only if they
    // differ, so a notification that changes none of them leaves the widgets alone.
    void rebuild() {
        const PermissionFlags flags = PermissionFlags::read(*state_);
        // Before the first build shown_ is empty, and an empty optional equals no flags, so the
        // constructor's call always gets past this line.
        if (flags == shown_) return;
        shown_ = flags;
        auto* column = static_cast<QVBoxLayout*>(layout());
        // takeAt only hands the item over. The widget would stay a visible child of this view if
        // it were not deleted too, and the item itself belongs to the caller.
        while (QLayoutItem* item = column->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (const auto card = permissionHelpCard(flags)) {
            auto* section = new SettingsCard(this);
            section->setObjectName("PermissionHelpCard");
            section->addRow(permissionHelpCardContent(*card, actions_, section));
            column->addWidget(section);
        }
        for (const PermissionSection& model : permissionSections(flags)) {
            auto* section = new SettingsSection(qstring(model.title), qstring(model.help), std::nullopt, this);
            for (const PermissionRow& row : model.rows)
                section->addRow(new SettingsRow(qstring(row.title), qstring(row.subtitle), std::nullopt,
                                                new StatusPill(row.isOK, qstring(row.okText), qstring(row.failText))));
            // A section without buttons gets no row for them, rather than an empty one.
            if (!model.buttons.empty()) {
                auto* buttons = new SettingsButtonsRow(section);
                for (const PermissionButton& button : model.buttons)
                    buttons->addButton(pushButton(button.title, permissionAction(button.action, actions_)));
                section->addRow(buttons);
            }
            column->addWidget(section);
        }
    }

    std::shared_ptr<AppState> state_;
    SettingsActions actions_;
    std::optional<PermissionFlags> shown_;
};

// Adds three blocks in order: the main switches, the updates section and the permissions view.
// Whatever the callbacks need is captured by value, because they run long after this function has
// returned.
void addGeneralPage(SettingsForm& form, const SettingsPageContext& context) {
    const auto& settings = context.settings;
    // Shared because the click handler below goes on using it after this function ends; the
    // handler's copy keeps it for as long as the connection lasts.
    auto loginSwitch = std::make_shared<LaunchAtLoginSwitch>(context.loginItem);

    auto* first = new SettingsSection(std::nullopt, std::nullopt, std::nullopt);
    SettingsSwitch* enabled = nullptr;
    first->addRow(makeToggleRow(QStringLiteral("Включён"), std::nullopt, std::nullopt, enabled));
    // The switch is given its value before the handler is connected and before follow is called,
    // so it is right from the start without waiting for a change.
    enabled->setChecked(settings->isEnabled.peek());
    // Only the user's flips write; the switch following the store does not.
    QObject::connect(enabled, &QAbstractButton::clicked, enabled, [settings](bool on) { settings->isEnabled.set(on); });
    follow(
        enabled, context.mainQueue, [settings] { (void)settings->isEnabled.get(); },
        [enabled, settings] { enabled->setChecked(settings->isEnabled.peek()); });

    SettingsSwitch* launch = nullptr;
    first->addRow(makeToggleRow(QStringLiteral("Запускать при входе в систему"), std::nullopt, std::nullopt, launch));
    launch->setChecked(loginSwitch->isOn());
    // The switch shows what the login item reports afterwards, not what the click asked for. If
    // turning it on fails and isOn still gives false, the switch goes back to off and the footer
    // shows the error; a later attempt without an error clears the footer.
    QObject::connect(launch, &QAbstractButton::clicked, launch, [launch, first, loginSwitch](bool on) {
        loginSwitch->set(on);
        // Setting the switch back emits toggled when the value differs; the blocker keeps this
        // correction from reaching listeners as if it were another flip.
        const QSignalBlocker quiet(launch);
        launch->setChecked(loginSwitch->isOn());
        first->setFooter(loginSwitch->error() ? std::optional(QString::fromStdString(*loginSwitch->error()))
                                              : std::nullopt);
    });
    form.addSection(first);

    auto* updates =
        new SettingsSection(QStringLiteral("Обновления"),
                            qstring(updatesHelp(context.updateFeedHost, context.updateFeedFault)), std::nullopt);
    // This container keeps its place in the section while the row inside it is replaced, so an
    // update found later does not disturb the rows around it.
    auto* version = new QWidget;
    updates->addRow(version);
    auto* versionLine = new QVBoxLayout(version);
    versionLine->setContentsMargins(0, 0, 0, 0);
    // Serves both the first display and each later change. It empties the container and builds a
    // new row from the version, the build and the available update; the context is copied because
    // the lambda outlives the caller's reference.
    const auto showVersion = [version, versionLine, context] {
        while (QLayoutItem* item = versionLine->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const VersionRow row = versionRow(context.version, context.build, context.state->availableUpdateVersion.peek());
        versionLine->addWidget(
            new SettingsRow(qstring(row.title), row.subtitle ? std::optional(qstring(*row.subtitle)) : std::nullopt,
                            std::nullopt, pushButton(row.buttonTitle, context.actions.checkForUpdates), version));
    };
    showVersion();
    // The container owns the watch, since it is the widget that showVersion works on; the row
    // inside would not do, as it is deleted on every refresh.
    follow(
        version, context.mainQueue, [state = context.state] { (void)state->availableUpdateVersion.get(); },
        showVersion);
    SettingsSwitch* automatic = nullptr;
    updates->addRow(
        makeToggleRow(QStringLiteral("Проверять обновления автоматически"), std::nullopt, std::nullopt, automatic));
    automatic->setChecked(context.state->automaticallyChecksForUpdates.peek());
    // Without a feed there is nothing to check: the switch stays off and cannot be turned.
    automatic->setEnabled(context.updateFeedHost.has_value());
    // The switch shows the state; turning it only asks, and follows the state when that changes.
    QObject::connect(automatic, &QAbstractButton::clicked, automatic,
                     [automatic, state = context.state, set = context.actions.setAutomaticUpdateChecks](bool on) {
                         if (set) set(on);
                         // A checkable button has already flipped itself when clicked arrives. If
                         // the state is still false after a click to turn it on, this puts the
                         // switch back to off, and the follow below turns it on once the state
                         // changes.
                         automatic->setChecked(state->automaticallyChecksForUpdates.peek());
                     });
    follow(
        automatic, context.mainQueue, [state = context.state] { (void)state->automaticallyChecksForUpdates.get(); },
        [automatic, state = context.state] { automatic->setChecked(state->automaticallyChecksForUpdates.peek()); });
    form.addSection(updates);

    // All permission sections live in one widget, so they can be rebuilt later without touching
    // the form's own list of sections.
    form.addSection(new PermissionsSettingsView(context));
}

}  // namespace

// Builds a switch bound to one boolean preference, chosen by a member pointer so that any page can
// use it for any such setting. Clicks write to the store and follow carries changes back. The two
// do not loop, because setChecked emits toggled but never clicked.
SettingsRow* preferenceToggleRow(const QString& title, std::optional<QString> subtitle,
                                 Preference<bool> AppSettings::*preference, const SettingsPageContext& context,
                                 const char* name) {
    // Filled in by makeToggleRow through its reference parameter; the row is what goes into the
    // page, the switch is what gets connected.
    SettingsSwitch* toggle = nullptr;
    auto* row = makeToggleRow(title, std::move(subtitle), std::nullopt, toggle);
    toggle->setObjectName(name);
    const auto& settings = context.settings;
    toggle->setChecked(((*settings).*preference).peek());
    QObject::connect(toggle, &QAbstractButton::clicked, toggle,
                     [settings, preference](bool on) { ((*settings).*preference).set(on); });
    follow(
        toggle, context.mainQueue, [settings, preference] { (void)((*settings).*preference).get(); },
        [toggle, settings, preference] { toggle->setChecked(((*settings).*preference).peek()); });
    return row;
}

// Renders the symbol once, in the given colour, at the pixel ratio the label has now. With size 22
// and ratio 2 the pixmap has 44 by 44 pixels and the label stays 22 wide.
QLabel* symbolImage(std::string_view symbol, const QColor& color, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    QPixmap pixmap(QSize(size, size) * label->devicePixelRatioF());
    pixmap.setDevicePixelRatio(label->devicePixelRatioF());
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    drawSymbol(painter, symbol, QRectF(0, 0, size, size), color);
    // The painter has to let go of the pixmap before the label takes its copy of it.
    painter.end();
    label->setPixmap(pixmap);
    label->setFixedSize(size, size);
    return label;
}

// Lays out the card's icon beside its title and text, then an optional error line, then the
// button. Everything is a child of the returned widget, which belongs to the parent passed in.
QWidget* permissionHelpCardContent(const PermissionHelpCard& card, const SettingsActions& actions, QWidget* parent) {
    auto* content = new QWidget(parent);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(12);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    const QColor tint = card.tint == PermissionHelpCard::Tint::green    ? QColor(52, 199, 89)
                        : card.tint == PermissionHelpCard::Tint::orange ? QColor(255, 149, 0)
                                                                        : content->palette().color(QPalette::Highlight);
    // Aligned to the top so that the icon stays beside the title when the text wraps over several
    // lines.
    top->addWidget(symbolImage(card.icon, tint, 22, content), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = new QLabel(qstring(card.title), content);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    texts->addWidget(title);
    auto* text = new QLabel(qstring(card.text), content);
    text->setWordWrap(true);
    QPalette p = text->palette();
    p.setColor(QPalette::WindowText, secondaryTextColor(p));
    text->setPalette(p);
    texts->addWidget(text);
    top->addLayout(texts, 1);
    column->addLayout(top);
    if (card.errorLine) {
        auto* error = new QLabel(qstring(*card.errorLine), content);
        error->setWordWrap(true);
        // Lets the user select the error with the mouse and copy it.
        error->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QPalette red = error->palette();
        red.setColor(QPalette::WindowText, QColor(255, 59, 48));
        error->setPalette(red);
        // The icon's 22 and the spacing of 12 make 34, so the error starts under the texts. The
        // button line below uses the same inset; changing the icon size or that spacing means
        // changing both.
        error->setContentsMargins(34, 0, 0, 0);
        column->addWidget(error);
    }
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(34, 0, 0, 0);
    buttons->setSpacing(8);
    auto* button = pushButton(card.button.title, permissionAction(card.button.action, actions), content);
    button->setDefault(true);
    buttons->addWidget(button);
    // Takes up the rest of the line, so the button keeps its natural width at the left.
    buttons->addStretch(1);
    column->addLayout(buttons);
    return content;
}

// The new object is not lost: the owner is its parent and deletes it. The owner must therefore not
// be null, or nothing would ever release what is kept.
void keepAlive(QObject* owner, std::shared_ptr<void> kept) {
    new Keeper(owner, std::move(kept));
}

// Registers track and react as a continuing observation on the queue and gives the owner a share
// of them. Callers pass as owner the widget their react touches, because the callbacks hold plain
// pointers to it. Nothing here calls react for the first display, so callers set the starting
// value themselves.
void follow(QObject* owner, const std::shared_ptr<TaskQueue>& queue, std::function<void()> track,
            std::function<void()> react) {
    auto watch = std::make_shared<Watch>(Watch{std::move(track), std::move(react)});
    keepAlive(owner, watch);
    // The two lambdas capture nothing and get the watch as an argument, so they add no share of
    // their own that could prolong its life.
    observeContinuously<Watch>(
        queue, watch, [](Watch& w) { w.track(); }, [](Watch& w) { w.react(); });
}

// Returns a form without a parent, so the caller takes ownership. A subpage takes precedence over
// the tab: a location with tab panel and subpage panelButtons yields only the buttons page,
// without the tab's header.
QWidget* makeSettingsPage(const SettingsLocation& location, const SettingsPageContext& context) {
    auto* form = new SettingsForm;
    if (location.subpage) {
        switch (*location.subpage) {
            case SettingsSubpage::history:
                addHistoryPage(*form, context);
                break;
            case SettingsSubpage::panelButtons:
                addPanelButtonsPage(*form, context);
                break;
            case SettingsSubpage::panelApps:
                addPanelAppsPage(*form, context);
                break;
            case SettingsSubpage::suggestions:
                addSuggestionsPage(*form, context);
                break;
            case SettingsSubpage::autoPairs:
                addAutoPairsPage(*form, context);
                break;
            case SettingsSubpage::layoutSwitch:
                addLayoutSwitchPage(*form, context);
                break;
            case SettingsSubpage::autocorrect:
                addAutocorrectPage(*form, context);
                break;
            case SettingsSubpage::cannedTexts:
                addCannedTextsPage(*form, context);
                break;
        }
        return form;
    }
    const SettingsTab tab = location.tab;
    // The general tab is handled apart because its header carries a live status line where the
    // others have a fixed summary.
    if (tab == SettingsTab::general) {
        form->addSection(new SettingsHeader(tab, new AppStatusLine(context)));
        addGeneralPage(*form, context);
        return form;
    }
    // The summary is dereferenced at once, so every tab that gets this far must have one; a tab
    // added later needs its summary in SettingsTabs as well as a case below.
    form->addSection(new SettingsHeader(tab, new SettingsHeaderSummary(qstring(*SettingsTabs::summary(tab)))));
    switch (tab) {
        // The general page was returned above; this case only completes the list of tabs in the
        // switch.
        case SettingsTab::general:
            break;
        case SettingsTab::clipboard:
            addClipboardPage(*form, context);
            break;
        case SettingsTab::screenText:
            addScreenTextPage(*form, context);
            break;
        case SettingsTab::panel:
            addPanelPage(*form, context);
            break;
        case SettingsTab::layout:
            addTypingPage(*form, context);
            break;
        case SettingsTab::trackpad:
            addTrackpadPage(*form, context);
            break;
        case SettingsTab::exclusions:
            addExclusionsPage(*form, context);
            break;
    }
    return form;
}

}  // namespace tekstush
