// The pages of the tour: the picture, the title and summary, and the step's working card.

#include "Core/HotKeys/Values/HotKey.h"
#include "Core/Settings/AppSettings.h"
#include "Core/SettingsUI/GeneralPage.h"
#include "Core/SettingsUI/PermissionRows.h"
#include "Core/SettingsUI/TrackpadPage.h"
#include "Core/SettingsUI/TypingPages.h"
#include "Core/Welcome/WelcomeFeatures.h"
#include "UI/Kit/LinkButton.h"
#include "UI/Kit/SymbolIcon.h"
#include "UI/Settings/LanguageModelRowView.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Settings/SettingsHeader.h"
#include "UI/Settings/SettingsPages.h"
#include "UI/Welcome/WelcomeIllustrations.h"
#include "UI/Welcome/WelcomeWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace tekstush {

namespace {

// The same values that welcomeColor() gives for green and orange, so the cards match the tiles'
// colours.
constexpr QColor green{52, 199, 89}, orange{255, 149, 0};

// Shrinks the label's inherited font by its point size, so that font must be set in points; one
// set in pixels reports -1 here. Wrapping is on by default, and a caller that wants one line turns
// it off.
QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    label->setFont(small);
    setTextColor(label, secondaryTextColor(label->palette()));
    return label;
}

// The action is kept by the connection and lives as long as the button does, so it must own or
// share whatever it uses. An empty action makes the click do nothing.
QPushButton* linkButton(const QString& title, std::function<void()> action, QWidget* parent) {
    auto* button = new LinkButton(title, parent);
    QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] {
        if (action) action();
    });
    return button;
}

// The rounded card behind a page's working content: tinted, or a plain raised surface.
class WelcomeCard final : public QWidget {
public:
    // The column has side margins only: rows bring their own space above and below, which lets a
    // divider sit exactly between two of them.
    explicit WelcomeCard(std::optional<QColor> tint, QWidget* parent = nullptr) : QWidget(parent), tint_(tint) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(14, 0, 14, 0);
        column->setSpacing(0);
    }
    void add(QWidget* row) { layout()->addWidget(row); }
    void addDivider() {
        auto* line = new QWidget(this);
        line->setFixedHeight(1);
        // A plain child widget does not paint its background unless told to; with this on, the
        // palette's Window colour set below becomes the line. That colour is the text's at a tenth
        // of its opacity, so it suits a light and a dark theme alike.
        line->setAutoFillBackground(true);
        QPalette p = line->palette();
        QColor c = p.color(QPalette::WindowText);
        c.setAlphaF(0.1);
        p.setColor(QPalette::Window, c);
        line->setPalette(p);
        layout()->addWidget(line);
    }
    std::optional<QColor> tint() const { return tint_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The theme is judged at each paint from the window colour's lightness, so the card
        // follows a change of palette without being rebuilt.
        const bool dark = palette().color(QPalette::Window).lightnessF() < 0.5;
        // The bottom is inset by one more than the other sides to leave room for the shadow: in a
        // card 50 high the box ends at 48 and the shadow, moved down by 1, at 49.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -2);
        QColor fill, border;
        if (tint_) {
            fill = *tint_;
            fill.setAlphaF(0.12);
            border = *tint_;
            border.setAlphaF(0.3);
        } else {
            // A dark shadow would not show on a dark window, so there the faint light fill and
            // border alone raise the card.
            if (!dark) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(0, 0, 0, 15));
                painter.drawRoundedRect(box.translated(0, 1), 12, 12);
            }
            fill = dark ? QColor(255, 255, 255, 15) : QColor(Qt::white);
            border = dark ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 20);
        }
        painter.setBrush(fill);
        painter.setPen(QPen(border, 0.5));
        painter.drawRoundedRect(box, 12, 12);
    }

private:
    std::optional<QColor> tint_;
};

QLabel* keyCap(const QString& keys, QWidget* parent) {
    auto* cap = new QLabel(keys, parent);
    cap->setObjectName(QStringLiteral("keyCap"));
    QFont small = cap->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    cap->setFont(small);
    // The style is bound to the object name set above, so changing one without the other loses the
    // border. Naming the object also keeps the rule from spreading to other widgets.
    cap->setStyleSheet(
        QStringLiteral("QLabel#keyCap { border: 1px solid rgba(128,128,128,0.45); border-radius: 4px;"
                       " padding: 1px 5px; }"));
    return cap;
}

// One feature's switch with its hot keys and, while it cannot work, why.
QWidget* featureRow(WelcomeFeature feature, const WelcomeContext& context, QWidget* parent) {
    // A plain reference is enough while the row is being built; the switch's handler outlives this
    // call and therefore captures the shared pointer instead.
    auto& settings = *context.settings;
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 11, 0, 11);
    line->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    // One value drives three things: with a note the title is dimmed, the reason is written under
    // it and the switch is disabled. Without one the row is fully usable.
    const auto note = WelcomeFeatures::note(feature, settings);
    auto* title = new QLabel(qstring(WelcomeFeatures::title(feature)), row);
    if (note) setTextColor(title, secondaryTextColor(title->palette()));
    texts->addWidget(title);
    // The key names depend on the layout, so without one the row shows no shortcuts at all.
    if (context.keyboardLayout) {
        const auto keys = WelcomeFeatures::shortcuts(feature, settings, *context.keyboardLayout);
        if (!keys.empty()) {
            auto* shortcuts = new QHBoxLayout;
            shortcuts->setSpacing(12);
            for (const auto& shortcut : keys) {
                auto* pair = new QHBoxLayout;
                pair->setSpacing(5);
                pair->addWidget(keyCap(qstring(shortcut.keys), row));
                // Short words beside a key: a wrapping label would take the narrow width it prefers and
                // break them although the row has room.
                auto* action = caption(qstring(shortcut.action), row);
                action->setWordWrap(false);
                action->setObjectName(QStringLiteral("shortcutCaption"));
                pair->addWidget(action);
                shortcuts->addLayout(pair);
            }
            shortcuts->addStretch(1);
            texts->addLayout(shortcuts);
        }
    }
    if (note) {
        auto* noteLine = new QHBoxLayout;
        noteLine->setSpacing(4);
        noteLine->addWidget(symbolImage("info.circle", secondaryTextColor(row->palette()), 12, row), 0, Qt::AlignTop);
        auto* text = caption(qstring(*note), row);
        text->setObjectName(QStringLiteral("featureNote"));
        noteLine->addWidget(text, 1);
        texts->addLayout(noteLine);
    }
    line->addLayout(texts, 1);
    auto* toggle = new SettingsSwitch(qstring(WelcomeFeatures::title(feature)), row);
    // The raw value need not end in a zero byte, so its length is passed along with the pointer.
    toggle->setObjectName(QStringLiteral("toggle-") + QString::fromLatin1(WelcomeFeatures::rawValue(feature).data(),
                                                                          WelcomeFeatures::rawValue(feature).size()));
    toggle->setChecked(WelcomeFeatures::isOn(feature, settings));
    toggle->setEnabled(!note);
    // Listens to clicked, which setChecked() does not emit, so filling in the stored state above
    // writes nothing back to the settings. The connection goes with the switch when the page
    // rebuilds the card.
    QObject::connect(toggle, &QAbstractButton::clicked, toggle, [feature, settings = context.settings](bool on) {
        WelcomeFeatures::setOn(feature, on, *settings);
    });
    line->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

QWidget* accessibilityCard(const WelcomeContext& context) {
    const auto flags = PermissionFlags::read(*context.state);
    // The untrusted card is the settings window's own, with the way to the permission rows beside it.
    if (const auto card = permissionHelpCard(flags); card && !flags.accessibilityTrusted) {
        // Taken only while accessibility is not trusted: a help card given while it is trusted is
        // left aside, and the green card below is shown.
        auto* box = new WelcomeCard(orange);
        box->setObjectName(QStringLiteral("accessibilityCard"));
        auto* content = permissionHelpCardContent(*card, context.actions, box);
        // Replaces the margins the shared content came with, since the card supplies the sides and
        // expects its rows to bring 12 above and below.
        content->layout()->setContentsMargins(0, 12, 0, 12);
        box->add(content);
        box->add(linkButton(
            QStringLiteral("Разрешения…"),
            [open = context.openSettings] {
                if (open) open({SettingsTab::general, std::nullopt});
            },
            box));
        return box;
    }
    auto* box = new WelcomeCard(green);
    box->setObjectName(QStringLiteral("accessibilityCard"));
    auto* content = new QWidget(box);
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(0, 12, 0, 12);
    line->setSpacing(12);
    line->addWidget(symbolImage("checkmark.seal.fill", green, 20, content), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* title = new QLabel(QStringLiteral("«Специальные возможности» включены"), content);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    texts->addWidget(title);
    auto* text = new QLabel(QStringLiteral("Я вижу выделение и набор — можно знакомиться."), content);
    text->setWordWrap(true);
    setTextColor(text, secondaryTextColor(text->palette()));
    texts->addWidget(text);
    line->addLayout(texts, 1);
    box->add(content);
    return box;
}

// The settings' own model row, padded for a card; with no store, only the state's title.
QWidget* paddedModelRow(const WelcomeContext& context, bool explainsPurpose, QWidget* parent) {
    // A helper for two callers: the language model's own page passes false for explainsPurpose,
    // while the autocorrection card passes true, as there the row appears among switches.
    auto* padded = new QWidget(parent);
    auto* column = new QVBoxLayout(padded);
    column->setContentsMargins(0, 11, 0, 11);
    if (context.languageModel) {
        // This view is given the store and the queue and follows the model by itself, which is why
        // rebuild() can leave the language model's page alone. The plain row below has its title
        // read once, when it is built.
        column->addWidget(new LanguageModelRowView(context.languageModel, explainsPurpose, context.mainQueue, padded));
    } else {
        auto* row = new SettingsRow(qstring(LanguageModelRows::title(languageModelStatus(context))), std::nullopt,
                                    std::nullopt, nullptr, padded);
        row->setObjectName(QStringLiteral("languageModelRow"));
        column->addWidget(row);
    }
    return padded;
}

// A row under a divider: an orange warning and what it means.
void addWarningRow(WelcomeCard* card, const QString& name, const QString& title, const QString& subtitle) {
    // Begins with the divider, so the card must already hold a row above it.
    card->addDivider();
    auto* row = new QWidget(card);
    row->setObjectName(name);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 11, 0, 11);
    column->setSpacing(2);
    auto* warning = new QHBoxLayout;
    warning->setSpacing(6);
    warning->addWidget(symbolImage("exclamationmark.triangle.fill", orange, 14, row));
    auto* label = new QLabel(title, row);
    setTextColor(label, orange);
    warning->addWidget(label, 1);
    column->addLayout(warning);
    column->addWidget(caption(subtitle, row));
    card->add(row);
}

QWidget* featureCard(WelcomeStep step, const WelcomeContext& context) {
    auto* card = new WelcomeCard(std::nullopt);
    card->setObjectName(QStringLiteral("featureCard"));
    // Puts dividers between the features only: three features get two, and one feature gets none.
    bool first = true;
    for (const auto feature : WelcomeSteps::features(step)) {
        if (!first) card->addDivider();
        first = false;
        card->add(featureRow(feature, context, card));
    }
    // Without screen access the recognition sees nothing; the session cannot grant it from here.
    if (step == WelcomeStep::screenText && context.settings->screenTextEnabled.get() &&
        !context.state->isScreenRecordingGranted.get()) {
        // screenTextEnabled is among the values WelcomePage follows, so switching the recognition
        // on or off rebuilds the card and brings or removes this row.
        addWarningRow(
            card, QStringLiteral("screenCaptureRow"), QStringLiteral("Нужны «Снимки экрана»"),
            QStringLiteral("Без них я не вижу, что на экране. В сеансе X11 они есть всегда, в Wayland — нет."));
    }
    // Without a touchpad the gestures can do nothing; the switch stays, since they start once one is plugged
    // in. Accessibility has its own card on the first page.
    if (step == WelcomeStep::trackpad)
        if (const auto note = TrackpadPage::permissionNote(true, context.state->touchpadAccess.peek()))
            addWarningRow(card, QStringLiteral("touchpadRow"), qstring(note->title), qstring(note->subtitle));
    // Autocorrection by sense needs the model: it is offered here until it is there.
    if (step == WelcomeStep::autocorrect && context.settings->autocorrectEnabled.get() &&
        languageModelStatus(context) != LanguageModelStatus::installed) {
        // The model's status is read in WelcomePage's follow() too, so the row goes away with a
        // rebuild once the model is installed.
        card->addDivider();
        card->add(paddedModelRow(context, true, card));
    }
    return card;
}

QWidget* languageModelCard(const WelcomeContext& context) {
    auto* card = new WelcomeCard(std::nullopt);
    card->setObjectName(QStringLiteral("languageModelCard"));
    card->add(paddedModelRow(context, false, card));
    return card;
}

// Unlike the other cards this one holds state in its widgets, the switch's position and the text
// of the last error, so it is built once and never replaced by rebuild().
QWidget* doneCard(const WelcomeContext& context) {
    auto* column = new QWidget;
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    auto* card = new WelcomeCard(std::nullopt, column);
    card->setObjectName(QStringLiteral("doneCard"));
    auto* row = new QWidget(card);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 11, 0, 11);
    line->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new QLabel(QStringLiteral("Запускать при входе в систему"), row));
    auto* note = caption(QString(), row);
    note->setObjectName(QStringLiteral("launchAtLoginNote"));
    // Hidden until a change fails, so an empty line takes no height under the title.
    note->hide();
    texts->addWidget(note);
    line->addLayout(texts, 1);
    auto* toggle = new SettingsSwitch(QStringLiteral("Запускать при входе в систему"), row);
    toggle->setObjectName(QStringLiteral("launchAtLogin"));
    if (context.loginItem) {
        // Shared with the click handler, which keeps it alive after this function returns, for as
        // long as the switch exists.
        auto login = std::make_shared<LaunchAtLoginSwitch>(context.loginItem);
        toggle->setChecked(login->isOn());
        // The switch shows what the autostart entry really is after each change, and why when it failed.
        QObject::connect(toggle, &QAbstractButton::clicked, toggle, [login, toggle, note](bool on) {
            // The order matters: the result is read back only after the attempt. If turning it on
            // fails, isOn() is still false, so the switch springs back and the error is shown; a
            // later success empties and hides the note. setChecked() emits no click, so this does
            // not call itself again.
            login->set(on);
            toggle->setChecked(login->isOn());
            note->setText(login->error() ? QString::fromStdString(*login->error()) : QString());
            note->setVisible(login->error().has_value());
        });
    } else {
        // With no login item to act on, the switch stays visible but cannot be used.
        toggle->setEnabled(false);
    }
    line->addWidget(toggle, 0, Qt::AlignVCenter);
    card->add(row);
    stack->addWidget(card);
    stack->addWidget(linkButton(
                         QStringLiteral("Все настройки…"),
                         [open = context.openSettings] {
                             if (open) open({SettingsTab::general, std::nullopt});
                         },
                         column),
                     0, Qt::AlignHCenter);
    return column;
}

// Returns a widget without a parent, which the slot's layout adopts when rebuild() adds it. A
// StepIllustration takes its active state at construction and has no setter for it, so a change of
// state needs a new picture.
QWidget* hero(WelcomeStep step, const WelcomeContext& context) {
    if (step == WelcomeStep::hello) {
        auto* box = new QWidget;
        auto* center = new QVBoxLayout(box);
        center->setContentsMargins(0, 0, 0, 0);
        center->addWidget(new SettingsTabIcon(SettingsTab::general, 168, box), 0, Qt::AlignCenter);
        return box;
    }
    if (step == WelcomeStep::done)
        return new MenuBarIllustration(context.settings, context.keyboardLayout, context.mainQueue);
    return new StepIllustration(step,
                                WelcomeFeatures::isHeroActive(step, *context.settings, languageModelStatus(context)));
}

// Chooses the part under the summary, again without a parent until rebuild() adds it to the slot.
// The first and last steps return their card directly; the others get a card and a link to the
// matching place in the settings.
QWidget* content(WelcomeStep step, const WelcomeContext& context) {
    switch (step) {
        case WelcomeStep::hello:
            return accessibilityCard(context);
        case WelcomeStep::done:
            return doneCard(context);
        default:
            break;
    }
    auto* column = new QWidget;
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    stack->addWidget(step == WelcomeStep::languageModel ? languageModelCard(context) : featureCard(step, context));
    // Both the function and the location are copied into the action, as the click may come long
    // after this call.
    auto* more = linkButton(
        QStringLiteral("Настроить подробнее…"),
        [open = context.openSettings, location = WelcomeSteps::settingsLocation(step)] {
            if (open) open(location);
        },
        column);
    more->setObjectName(QStringLiteral("moreSettings"));
    stack->addWidget(more, 0, Qt::AlignHCenter);
    return column;
}

// Rebuilds its picture and card whenever what they show changes; the closing card keeps its own state.
class WelcomePage final : public QWidget {
public:
    // Lays out what stays for the page's whole life, the title, the summary and two empty slots,
    // then lets rebuild() fill the slots. The context is copied, so the page does not depend on
    // the caller's object.
    WelcomePage(WelcomeStep step, WelcomeContext context) : step_(step), context_(std::move(context)) {
        setObjectName(QStringLiteral("welcomePage"));
        auto* outer = new QHBoxLayout(this);
        outer->setContentsMargins(0, 14, 0, 0);
        auto* column = new QWidget(this);
        // The same 520 as the illustrations' fixed width, so the picture, texts and card share
        // their edges.
        column->setFixedWidth(520);
        outer->addWidget(column, 0, Qt::AlignHCenter | Qt::AlignTop);
        stack_ = new QVBoxLayout(column);
        stack_->setContentsMargins(0, 0, 0, 0);
        stack_->setSpacing(0);
        heroSlot_ = new QWidget(column);
        // The fixed size keeps the title from jumping while the picture inside is deleted and made
        // anew.
        heroSlot_->setFixedSize(520, 260);
        // A layout constructed with a widget installs itself on it, so it is reached later through
        // layout() and needs no pointer of its own.
        new QVBoxLayout(heroSlot_);
        heroSlot_->layout()->setContentsMargins(0, 0, 0, 0);
        stack_->addWidget(heroSlot_);
        stack_->addSpacing(22);
        auto* title = new QLabel(qstring(WelcomeSteps::title(step)), column);
        title->setObjectName(QStringLiteral("stepTitle"));
        QFont big = title->font();
        big.setPixelSize(24);
        big.setBold(true);
        title->setFont(big);
        title->setAlignment(Qt::AlignHCenter);
        stack_->addWidget(title);
        stack_->addSpacing(8);
        auto* summary = new QLabel(qstring(WelcomeSteps::summary(step)), column);
        summary->setObjectName(QStringLiteral("stepSummary"));
        summary->setWordWrap(true);
        summary->setAlignment(Qt::AlignHCenter);
        QFont body = summary->font();
        body.setPixelSize(14);
        summary->setFont(body);
        setTextColor(summary, secondaryTextColor(summary->palette()));
        stack_->addWidget(summary);
        stack_->addSpacing(20);
        contentSlot_ = new QWidget(column);
        new QVBoxLayout(contentSlot_);
        contentSlot_->layout()->setContentsMargins(0, 0, 0, 0);
        stack_->addWidget(contentSlot_);
        stack_->addStretch(1);
        rebuild();
        // The last page has nothing to rebuild: its picture follows the hot keys by itself, and
        // its card keeps its own state.
        if (step == WelcomeStep::done) return;
        // The first function only reads, and its results are dropped: it names the values whose
        // change should rebuild the page. A value newly shown by hero() or content() belongs in it
        // as well, or the page would go stale. It works on copies of the step and the context
        // rather than on the page.
        follow(
            this, context_.mainQueue,
            [step, context = context_] {
                (void)WelcomeFeatures::isHeroActive(step, *context.settings, languageModelStatus(context));
                for (const auto feature : WelcomeSteps::features(step)) {
                    (void)WelcomeFeatures::isOn(feature, *context.settings);
                    (void)WelcomeFeatures::note(feature, *context.settings);
                    // Mirrors featureRow(), which shows shortcuts only when there is a layout.
                    if (context.keyboardLayout)
                        (void)WelcomeFeatures::shortcuts(feature, *context.settings, *context.keyboardLayout);
                }
                (void)context.settings->screenTextEnabled.get();
                (void)PermissionFlags::read(*context.state);
                if (step == WelcomeStep::autocorrect) (void)languageModelStatus(context);
            },
            [this] { rebuild(); });
    }

private:
    // Empties the slots and fills them again from the current settings. On the first call both are
    // empty, so nothing is deleted and both get filled. On the language model's page a later call
    // replaces the picture and leaves the card, with its row's state, untouched.
    void rebuild() {
        for (QWidget* slot : {heroSlot_, contentSlot_}) {
            // The closing card keeps its state, and the model row follows the store in place.
            const bool keeps = step_ == WelcomeStep::done || step_ == WelcomeStep::languageModel;
            // The emptiness test lets the first call through, without which a kept card would
            // never be made.
            if (keeps && slot == contentSlot_ && !slot->layout()->isEmpty()) continue;
            // takeAt() hands over the item without freeing it, and gives null once the layout is
            // empty, which ends the loop. The widget is deleted first because it is reached
            // through the item, and deleting the item alone would leave it on screen.
            while (QLayoutItem* item = slot->layout()->takeAt(0)) {
                delete item->widget();
                delete item;
            }
        }
        heroSlot_->layout()->addWidget(hero(step_, context_));
        // Empty here means the slot was cleared above or never filled; a card that was kept is not
        // doubled.
        if (contentSlot_->layout()->isEmpty()) contentSlot_->layout()->addWidget(content(step_, context_));
    }

    WelcomeStep step_;
    WelcomeContext context_;
    QVBoxLayout* stack_;
    QWidget* heroSlot_;
    QWidget* contentSlot_;
};

}  // namespace

// The page comes back without a parent, so the caller has to give it one or delete it.
QWidget* makeWelcomePage(WelcomeStep step, const WelcomeContext& context) {
    return new WelcomePage(step, context);
}

}  // namespace tekstush
