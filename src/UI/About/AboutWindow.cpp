#include "UI/About/AboutWindow.h"

#include "Core/Foundation/Text.h"
#include "Core/History/HistoryFormatting.h"
#include "UI/Kit/ActivationYield.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Settings/SettingsHeader.h"
#include "UI/Settings/SettingsPages.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace tekstush {

namespace {

constexpr int valueWidth = 280;

QLabel* selectable(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// Whole on one line when it fits the value column, wrapped within it otherwise.
void fitValue(QLabel* label) {
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignRight);
    label->setMinimumWidth(std::min(label->fontMetrics().horizontalAdvance(label->text()) + 2, valueWidth));
}

QWidget* header(const AppInfo& info, const std::shared_ptr<AppState>& state, std::function<void()> checkForUpdates,
                const std::shared_ptr<TaskQueue>& mainQueue) {
    auto* card = new SettingsCard;
    auto* content = new QWidget(card);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(4);
    column->addWidget(new SettingsTabIcon(SettingsTab::general, 80, content), 0, Qt::AlignHCenter);
    auto* name = new QLabel(qstring(info.name), content);
    name->setObjectName(QStringLiteral("aboutName"));
    QFont big = name->font();
    big.setPixelSize(26);
    big.setBold(true);
    name->setFont(big);
    name->setAccessibleName(name->text());
    column->addWidget(name, 0, Qt::AlignHCenter);
    auto* version = selectable(QStringLiteral("Версия %1").arg(qstring(info.fullVersion())), content);
    version->setObjectName(QStringLiteral("aboutVersion"));
    setTextColor(version, secondaryTextColor(version->palette()));
    column->addWidget(version, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    auto* update = new QPushButton(aboutUpdateTitle(state->availableUpdateVersion.peek()), content);
    update->setObjectName(QStringLiteral("aboutUpdate"));
    QObject::connect(update, &QPushButton::clicked, update, [checkForUpdates = std::move(checkForUpdates)] {
        if (checkForUpdates) checkForUpdates();
    });
    follow(
        update, mainQueue, [state] { (void)state->availableUpdateVersion.get(); },
        [update, state] { update->setText(aboutUpdateTitle(state->availableUpdateVersion.peek())); });
    column->addWidget(update, 0, Qt::AlignHCenter);
    if (info.copyright) {
        column->addSpacing(6);
        auto* copyright = selectable(qstring(*info.copyright), content);
        copyright->setObjectName(QStringLiteral("aboutCopyright"));
        QFont small = copyright->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        copyright->setFont(small);
        setTextColor(copyright, tertiaryTextColor(copyright->palette()));
        column->addWidget(copyright, 0, Qt::AlignHCenter);
    }
    card->addRow(content);
    return card;
}

// A titled row whose value (and detail under it) stands at the trailing edge, whole and selectable. A
// distribution's long names wrap rather than widen the narrow window.
SettingsRow* valueRow(const QString& title, const QString& value, const std::optional<QString>& detail) {
    auto* accessory = new QWidget;
    accessory->setMaximumWidth(valueWidth);
    auto* column = new QVBoxLayout(accessory);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* shown = selectable(value, accessory);
    fitValue(shown);
    setTextColor(shown, secondaryTextColor(shown->palette()));
    column->addWidget(shown, 0, Qt::AlignRight);
    if (detail) {
        auto* under = selectable(*detail, accessory);
        QFont small = under->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        under->setFont(small);
        fitValue(under);
        setTextColor(under, tertiaryTextColor(under->palette()));
        column->addWidget(under, 0, Qt::AlignRight);
    }
    return new SettingsRow(title, std::nullopt, std::nullopt, accessory);
}

QWidget* details(const AppInfo& info) {
    auto* section = new SettingsSection(QStringLiteral("Сведения"), std::nullopt, std::nullopt);
    section->setObjectName(QStringLiteral("aboutDetails"));
    section->addRow(
        valueRow(QStringLiteral("Дата сборки"),
                 info.buildDate ? qstring(HistoryFormatting::fullDate(*info.buildDate)) : QStringLiteral("неизвестна"),
                 std::nullopt));
    section->addRow(valueRow(QStringLiteral("Система"), qstring(info.systemVersion), std::nullopt));
    section->addRow(valueRow(QStringLiteral("Компьютер"), qstring(info.macModel), qstring(info.modelIdentifier)));
    return section;
}

}  // namespace

QString aboutUpdateTitle(const std::optional<std::string>& availableVersion) {
    if (availableVersion) return QStringLiteral("Установить версию %1…").arg(QString::fromStdString(*availableVersion));
    return QStringLiteral("Проверить обновления…");
}

QWidget* makeAboutView(const AppInfo& info, const std::shared_ptr<AppState>& state,
                       std::function<void()> checkForUpdates, const std::shared_ptr<TaskQueue>& mainQueue) {
    auto* form = new SettingsForm;
    form->addSection(header(info, state, std::move(checkForUpdates), mainQueue));
    form->addSection(details(info));
    return form;
}

int AboutWindow::openingHeight(std::optional<int> visibleHeight) {
    const int height = visibleHeight ? std::min(*visibleHeight - 60, maximumHeight) : 480;
    return std::max(height, minimumHeight);
}

AboutWindow::AboutWindow(AppInfo info, std::shared_ptr<AppState> state, std::function<void()> checkForUpdates,
                         std::shared_ptr<TaskQueue> mainQueue, std::function<void(QWidget*)> closed)
    : info_(std::move(info)),
      state_(std::move(state)),
      checkForUpdates_(std::move(checkForUpdates)),
      mainQueue_(std::move(mainQueue)),
      closed_(std::move(closed)) {}

AboutWindow::~AboutWindow() {
    delete window_.data();
}

void AboutWindow::show() {
    if (!window_) {
        auto* window = new ClosingWindow([this](QWidget* closing) {
            window_ = nullptr;
            if (closed_) closed_(closing);
        });
        window->setWindowTitle(QStringLiteral("О Текстуше"));
        closesWithCtrlW(window);
        closesWithEscape(window);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(makeAboutView(info_, state_, checkForUpdates_, mainQueue_));
        const QScreen* screen = QGuiApplication::primaryScreen();
        const int height = openingHeight(screen ? std::optional(screen->availableGeometry().height()) : std::nullopt);
        // Only the height may change.
        window->setMinimumSize(width, minimumHeight);
        window->setMaximumSize(width, QWIDGETSIZE_MAX);
        window->resize(width, height);
        if (screen) window->move(screen->availableGeometry().center() - window->rect().center());
        window_ = window;
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

}  // namespace tekstush
