// The exclusions page: the applications the assistant leaves alone, and the rules that keep sensitive
// text out of the history, with a sample to try them on.

#include "Core/Settings/AppSettings.h"
#include "Core/SettingsUI/ContentRules.h"
#include "UI/Kit/SymbolIcon.h"
#include "UI/Settings/AppListEditorView.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Settings/SettingsPages.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace tekstush {

namespace {

// "Пропустится: …" in orange with a raised hand, or "Сохранится" in green with a check mark.
class SampleResultLabel final : public QWidget {
public:
    explicit SampleResultLabel(QWidget* parent) : QWidget(parent) {
        setObjectName("sampleResult");
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        symbol_ = new QLabel(this);
        symbol_->setFixedSize(14, 14);
        text_ = new QLabel(this);
        text_->setTextFormat(Qt::PlainText);
        // The text is cut to the width this widget gets, so its own length must not bound that width.
        text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(symbol_);
        line->addWidget(text_, 1);
        // The row lays its accessory out at the width it asks for: asking for the whole text is what gives
        // the label room at all, and the field beside it stays where it is as the label grows to the left.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    void show(const std::optional<ContentRules::SampleResult>& result) {
        setVisible(result.has_value());
        if (!result) return;
        full_ = qstring(result->text);
        setAccessibleName(full_);
        // Cut short beside a narrow window, it is read whole here.
        setToolTip(full_);
        const QColor color = result->skipped ? QColor(255, 149, 0) : QColor(52, 199, 89);
        QPixmap pixmap(QSize(14, 14) * devicePixelRatioF());
        pixmap.setDevicePixelRatio(devicePixelRatioF());
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        drawSymbol(painter, result->skipped ? "hand.raised.fill" : "checkmark.circle.fill", QRectF(0, 0, 14, 14),
                   color);
        painter.end();
        symbol_->setPixmap(pixmap);
        QPalette p = text_->palette();
        p.setColor(QPalette::WindowText, color);
        text_->setPalette(p);
        updateGeometry();
        elide();
    }
    QString text() const { return full_; }
    QSize sizeHint() const override {
        // A point more than the text's advance, which is rounded: a text given exactly that is cut short.
        return {18 + text_->fontMetrics().horizontalAdvance(full_) + 2, text_->sizeHint().height()};
    }
    QSize minimumSizeHint() const override { return {18, text_->sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        elide();
    }

private:
    // One line, cut short when it does not fit.
    void elide() { text_->setText(text_->fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, width() - 18))); }
    QLabel* symbol_;
    QLabel* text_;
    QString full_;
};

QWidget* contentRulesSection(const SettingsPageContext& context) {
    const auto& settings = context.settings;
    auto* section = new SettingsSection(
        QStringLiteral("Правила для содержимого"),
        QStringLiteral("Совпавший текст я не сохраняю в истории, а выделение с ним не копирую автоматически."),
        std::nullopt);
    for (const auto& row : ContentRules::rows) {
        SettingsSwitch* toggle = nullptr;
        section->addRow(makeToggleRow(qstring(row.title), qstring(row.subtitle), std::nullopt, toggle));
        toggle->setObjectName(QString::fromLatin1(rawValue(row.preset).data(), qsizetype(rawValue(row.preset).size())));
        toggle->setChecked(ContentRules::isOn(*settings, row.preset));
        QObject::connect(toggle, &QAbstractButton::clicked, toggle,
                         [settings, preset = row.preset](bool on) { ContentRules::set(*settings, preset, on); });
        follow(
            toggle, context.mainQueue, [settings] { (void)settings->ignoredContentPresets.get(); },
            [toggle, settings, preset = row.preset] { toggle->setChecked(ContentRules::isOn(*settings, preset)); });
    }

    auto* accessory = new QWidget;
    auto* line = new QHBoxLayout(accessory);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto* result = new SampleResultLabel(accessory);
    auto* sample = new QLineEdit(accessory);
    sample->setObjectName("sample");
    sample->setPlaceholderText(QStringLiteral("Пример текста"));
    sample->setFixedWidth(220);
    line->addWidget(result, 1);
    line->addWidget(sample);
    // Typed text stays in the field: it is neither stored nor sent anywhere.
    const auto check = [result, sample, settings] {
        const QString text = sample->text();
        result->show(ContentRules::sampleResult(
            *settings, std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size()))));
    };
    QObject::connect(sample, &QLineEdit::textChanged, sample, check);
    follow(
        sample, context.mainQueue, [settings] { (void)settings->ignoredContentPresets.get(); }, check);
    check();
    accessory->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new SettingsRow(QStringLiteral("Проверить текст"), std::nullopt, std::nullopt, accessory);
    section->addRow(row);
    return section;
}

}  // namespace

void addExclusionsPage(SettingsForm& form, const SettingsPageContext& context) {
    auto* apps = new SettingsSection(
        QStringLiteral("Приложения-исключения"),
        // The system has no secure keyboard entry to name: the program itself stays out of password fields.
        QStringLiteral("Поля паролей пропускаются всегда: пока в поле пароля вводят текст, я не читаю выделение и не "
                       "трогаю клавиши."),
        std::nullopt);
    auto* note = new QLabel(
        QStringLiteral("В этих приложениях я ничего не копирую, не показываю панель и не исправляю раскладку."));
    note->setWordWrap(true);
    note->setTextFormat(Qt::PlainText);
    QPalette p = note->palette();
    p.setColor(QPalette::WindowText, secondaryTextColor(p));
    note->setPalette(p);
    apps->addRow(note);
    addAppListEditor(*apps, context.settings, &AppSettings::excludedBundleIDs, 200,
                     {context.workspace, context.applications, context.mainQueue});
    form.addSection(apps);
    form.addSection(contentRulesSection(context));
}

}  // namespace tekstush
