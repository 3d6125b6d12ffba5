/*
 * Turns a popup detail record into widgets. makeDetailPaneView picks the view class by the
 * alternative held in the record's pane, and that view's build reads the same alternative with
 * std::get, so a view given a record of another kind throws std::bad_variant_access. Each build
 * fills rows_ according to the record's phase and adds action buttons when there is a result to
 * act on or languages to download. A click leaves the record alone: it copies an id or value into
 * a closure for later(), which tests that its handler is set before calling it. The command pane
 * alone keeps state between builds, for its running clock.
 */
#include "UI/Popup/DetailPanes.h"

#include "Core/Foundation/Text.h"
#include "Core/Popup/PaneTexts.h"
#include "UI/Kit/GlassStyle.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace tekstush {

namespace {

// Passes the length along, so the view needn't end in a null character; the returned string is a
// copy.
QString qs(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The pane's frame: a stack with its margins and spacing.
void frame(QVBoxLayout* rows, int spacing, int bottom) {
    rows->setSpacing(spacing);
    // Callers pass a bottom of 4 when a button row ends the pane and 10 when text does.
    rows->setContentsMargins(10, 4, 10, bottom);
}

// A row of buttons; the buttons' own padding lines their titles up with the text above.
QHBoxLayout* buttonRow(QVBoxLayout* rows, int spacing) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    // The row is created without a parent; adding it here hands its ownership to `rows`.
    rows->addLayout(row);
    return row;
}

// The divider between groups of rows: the glass divider at half its strength.
class GroupDivider : public QWidget {
public:
    explicit GroupDivider(QWidget* parent) : QWidget(parent) {
        // dividerCount finds dividers by this name, so the two strings must stay equal.
        setObjectName(QStringLiteral("groupDivider"));
        // The line is painted at y = 2 and is 1 high, which leaves 2 pixels free above and below
        // it.
        setFixedHeight(5);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor c = Glass::dividerColor(Glass::isDark(*this));
        // Scales the theme's own alpha instead of setting a fixed one, so light and dark dividers
        // keep their difference.
        c.setAlphaF(c.alphaF() * 0.5);
        painter.fillRect(QRectF(10, 2, width() - 20, 1), c);
    }
};

PaneTextButton* textButton(std::u16string_view title, QWidget* parent) {
    return new PaneTextButton(qs(title), parent);
}

}  // namespace

// MARK: transforms

TransformRowButton::TransformRowButton(const QString& title, const QString& preview, QWidget* parent)
    : HoverButton(parent), preview_(preview) {
    // The title is kept in the button's own text, which sizeHint and paintEvent read back; the
    // preview exists only in preview_.
    setText(title);
    setAccessibleName(title);
    setFont(PaneStyle::font(*this, 13));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Adds the side margins of 10 and the gap of 12 that paintEvent uses: a title of 80 and a preview
// of 150 ask for 80 + 12 + 150 + 20 = 262. Change the numbers in both places together.
QSize TransformRowButton::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()) + 12 + fontMetrics().horizontalAdvance(preview_) + 20,
            fontMetrics().height() + 10};
}

void TransformRowButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = Glass::primary(Glass::isDark(*this));
    // The opacity follows the pressed and hover state; at zero the background is left unpainted.
    if (const double fill = Glass::rowButtonFillOpacity(isDown(), hovered_); fill > 0) {
        QColor c = primary;
        c.setAlphaF(fill);
        painter.setPen(Qt::NoPen);
        painter.setBrush(c);
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    // The title is never shortened; the preview takes what is left.
    const int titleWidth = std::min(fontMetrics().horizontalAdvance(text()), width() - 20);
    painter.setPen(primary);
    painter.drawText(QRect(10, 0, titleWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    const int left = 10 + titleWidth + 12;
    // With a width of 300 and a title of 80, left is 102 and room is 188. A title that fills the
    // row leaves no room: at width 100 it is held to 80, left becomes 102 and room -12, so the
    // preview is skipped.
    const int room = width() - left - 10;
    if (room > 0) {
        painter.setPen(PaneStyle::secondary(*this));
        painter.drawText(QRect(left, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(preview_, Qt::ElideRight, room));
    }
}

// `isEditable` changes only the header. A click sends the same option either way, so it is up to
// the handler to replace the selection or copy.
void TransformsDetailView::build(const PopupDetail& detail, bool isEditable) {
    const auto& options = std::get<std::vector<TransformOption>>(detail.pane);
    rows_->setSpacing(0);
    rows_->setContentsMargins(0, 0, 0, 4);
    auto* header = PaneStyle::label(qs(isEditable ? PaneTexts::replaceSelection : u"Скопировать результат"), 11, true,
                                    false, this, QFont::Medium);
    header->setContentsMargins(10, 6, 10, 2);
    // The 8 added to the text height is the label's top margin of 6 plus its bottom margin of 2.
    header->setMinimumHeight(header->fontMetrics().height() + 8);
    rows_->addWidget(header);
    if (options.empty()) {
        auto* empty = PaneStyle::label(QStringLiteral("Здесь нечего преобразовать"), 12, true, true, this);
        empty->setContentsMargins(10, 8, 10, 8);
        rows_->addWidget(empty);
        return;
    }
    // Empty until the first row is placed, which keeps a divider from appearing above it.
    std::optional<int> group;
    for (const auto& option : options) {
        const int g = PaneTexts::transformGroup(option.transform);
        // Compares with the previous row alone, so the options must arrive sorted by group: groups
        // 1, 1, 2 give one divider, while 1, 2, 1 would give two.
        if (group && *group != g) rows_->addWidget(new GroupDivider(this));
        group = g;
        auto* row = new TransformRowButton(qs(PasteTransforms::title(option.transform)),
                                           qs(TransformsPreview::preview(option.result)), this);
        row->setToolTip(qs(PaneTexts::transformHelp(option.result)));
        // The option is copied into the slot and again into the closure, because `options` refers
        // to the caller's record, which needn't live until the click.
        connect(row, &QAbstractButton::clicked, this, [this, option] {
            later([option](const PopupHandlers& h) {
                if (h.transform) h.transform(option);
            });
        });
        rows_->addWidget(row);
    }
}

// Searches by QAbstractButton, the nearest class findChildren can tell apart, then narrows by
// dynamic_cast. Hidden rows are left out.
QList<TransformRowButton*> TransformsDetailView::rows() const {
    QList<TransformRowButton*> shown;
    // No meta-object of its own: told apart from other buttons by its C++ type.
    for (auto* button : findChildren<QAbstractButton*>())
        if (auto* row = dynamic_cast<TransformRowButton*>(button); row && !row->isHidden()) shown.push_back(row);
    return shown;
}

// GroupDivider has no meta-object either, so the object name set in its constructor stands in for
// its type.
int TransformsDetailView::dividerCount() const {
    int count = 0;
    for (auto* holder : findChildren<QWidget*>(QStringLiteral("groupDivider")))
        if (!holder->isHidden()) ++count;
    return count;
}

// MARK: translation

void TranslationDetailView::build(const PopupDetail& detail, bool isEditable) {
    const auto& translation = std::get<PanelTranslation>(detail.pane);
    // Null in every phase but Done; the branches below use it both as the test and as the access
    // to the text.
    const auto* done = std::get_if<PanelTranslation::Done>(&translation.phase);
    const bool busy = std::holds_alternative<PanelTranslation::Checking>(translation.phase) ||
                      std::holds_alternative<PanelTranslation::Translating>(translation.phase);
    const bool download = std::holds_alternative<PanelTranslation::NeedsDownload>(translation.phase);
    // A download button needs a known language pair, because its slot dereferences the pair
    // further down. This condition is the guard for that.
    const bool hasButtons = (done && isEditable) || (download && translation.pair);
    frame(rows_, 6, hasButtons ? 4 : 10);

    auto* header = PaneStyle::header(qs(PaneTexts::translationTitle(translation.pair)), busy, this);
    // Added before the phase is looked at, so the browser can be opened while the translation is
    // pending or after it failed.
    auto* globe = new PaneIconButton("globe", QStringLiteral("Открыть в Google Переводчике"), this);
    globe->setObjectName("translationInBrowser");
    globe->setLabel(QStringLiteral("В браузере"));
    connect(globe, &QAbstractButton::clicked, this, [this] {
        later([](const PopupHandlers& h) {
            if (h.openTranslationInBrowser) h.openTranslationInBrowser();
        });
    });
    header->addWidget(globe);
    rows_->addLayout(header);

    if (done) {
        const RichText& text = done->text;
        // The range goes in as the whole text, and the slice takes just the part that comes back,
        // with its formatting.
        const auto core = RichText::trimmed({0, static_cast<std::ptrdiff_t>(text.string.size())}, text.string);
        auto* label = new RichTextLabel(16, 3, this);
        label->setRuns(RichTextLabel::richRuns(text.slice(core), 16));
        // This pane is bounded by a number of lines, while the correction, dictionary and command
        // panes put their text in a CappedScrollView of 300.
        label->setMaximumLines(16);
        // The url is a reference good for the length of this call, so the closure takes a copy.
        label->onLink = [this](const std::string& url) {
            later([url](const PopupHandlers& h) {
                if (h.openLink) h.openLink(url);
            });
        };
        rows_->addWidget(label);
    } else if (const auto* failed = std::get_if<PanelTranslation::Failed>(&translation.phase)) {
        rows_->addWidget(PaneStyle::label(qs(failed->message), 12, true, true, this));
    } else if (download) {
        rows_->addWidget(PaneStyle::label(qs(PaneTexts::needsDownload), 12, true, true, this));
    } else {
        // Checking and Translating both end here and differ in nothing the user sees.
        rows_->addWidget(PaneStyle::label(QStringLiteral("Перевожу…"), 16, true, false, this));
    }

    if (!hasButtons) return;
    auto* row = buttonRow(rows_, 2);
    PaneTextButton* button = nullptr;
    if (done) {
        button = textButton(PaneTexts::replaceSelection, this);
        // The id is fixed when the button is built, so the handler can tell which translation the
        // click was meant for, even if another has replaced it since.
        connect(button, &QAbstractButton::clicked, this, [this, id = translation.id] {
            later([id](const PopupHandlers& h) {
                if (h.applyTranslation) h.applyTranslation(id);
            });
        });
    } else {
        button = textButton(u"Загрузить языки…", this);
        // Reached only with hasButtons set and no finished text, which means a download with a
        // pair, so the dereference is valid.
        connect(button, &QAbstractButton::clicked, this, [this, pair = *translation.pair] {
            later([pair](const PopupHandlers& h) {
                if (h.downloadTranslation) h.downloadTranslation(pair);
            });
        });
    }
    row->addWidget(button);
    // The stretch takes the spare width and keeps the button at the left at its own size.
    row->addStretch(1);
}

// MARK: spelling and typography

CorrectionTextView::CorrectionTextView(const TextCorrection& correction, CorrectionText::Mode mode,
                                       std::function<void(int)> onIssue, std::function<void(const std::string&)> onLink,
                                       QWidget* parent)
    : CappedScrollView(new RichTextLabel(16, 3), 300, parent) {
    // The label was handed to the base class as its scrolled content, so it is fetched back
    // through label() instead of being kept in a field.
    auto* text = label();
    text->setRuns(RichTextLabel::correctionRuns(correction, mode));
    text->onLink = [onIssue = std::move(onIssue), onLink = std::move(onLink)](const std::string& url) {
        // Marked words and ordinary links arrive through the same callback and are told apart by
        // the url. A correction link that yields no issue number is dropped here, so it can't
        // reach onLink and be opened as an address.
        if (CorrectionText::isCorrectionLink(url)) {
            if (const auto issue = CorrectionText::issue(url); issue && onIssue) onIssue(*issue);
            return;
        }
        if (onLink) onLink(url);
    };
}

// The cast relies on the constructor putting a RichTextLabel in as content; it would be invalid if
// the content were ever swapped for another kind of widget.
RichTextLabel* CorrectionTextView::label() const {
    return static_cast<RichTextLabel*>(content());
}

namespace {

// The marked text of a done correction with its button row; shared by the spelling and typography panes.
void correctionRows(DetailPaneView& pane, QVBoxLayout* rows, const UUID& id, const TextCorrection& correction,
                    CorrectionText::Mode mode, bool isEditable, std::u16string_view hint, int buttonSpacing,
                    const std::function<void(std::function<void(const PopupHandlers&)>)>& later) {
    // `later` is a temporary made from the caller's lambda and `id` belongs to the record, so the
    // closures copy both; capturing by reference would leave them dangling by the first click.
    auto* text = new CorrectionTextView(
        correction, mode,
        [later, id](int issue) {
            // The id names the correction and the number the marked place within it; both are
            // needed to change one word.
            later([id, issue](const PopupHandlers& h) {
                if (h.cycleCorrection) h.cycleCorrection(id, issue);
            });
        },
        [later](const std::string& url) {
            later([url](const PopupHandlers& h) {
                if (h.openLink) h.openLink(url);
            });
        },
        &pane);
    auto* column = new QVBoxLayout;
    // Tighter than the pane's own spacing of 6, so the note about a partial check stays close to
    // the text it concerns.
    column->setSpacing(4);
    column->addWidget(text);
    if (mode == CorrectionText::Mode::spelling && correction.isIncomplete)
        column->addWidget(PaneStyle::label(QStringLiteral("Ошибок слишком много — проверена только часть текста."), 11,
                                           true, true, &pane));
    rows->addLayout(column);

    auto* row = buttonRow(rows, buttonSpacing);
    // One button serves both cases: the title says replace or copy, while the click calls the same
    // handler with the same id.
    auto* button = textButton(isEditable ? PaneTexts::replaceSelection : PaneTexts::copy, &pane);
    QObject::connect(button, &QAbstractButton::clicked, &pane, [later, id] {
        later([id](const PopupHandlers& h) {
            if (h.applyCorrection) h.applyCorrection(id);
        });
    });
    row->addWidget(button, 0, Qt::AlignVCenter);
    if (!hint.empty()) row->addWidget(PaneStyle::label(qs(hint), 11, true, true, &pane), 1, Qt::AlignVCenter);
    // With a hint, its label already has stretch 1 and fills the row, so the spacer gets 0.
    // Without one the spacer takes the width and holds the button at the left.
    row->addStretch(hint.empty() ? 1 : 0);
}

}  // namespace

void SpellingDetailView::build(const PopupDetail& detail, bool isEditable) {
    const auto& spelling = std::get<PanelSpelling>(detail.pane);
    const auto* done = std::get_if<PanelSpelling::Done>(&spelling.phase);
    // Decides the bottom margin and the button row together: a finished check with nothing marked
    // has nothing to apply.
    const bool hasIssues = done && !done->correction.issues.empty();
    frame(rows_, 6, hasIssues ? 4 : 10);
    rows_->addLayout(PaneStyle::header(qs(PaneTexts::spellingTitle(spelling.phase)),
                                       std::holds_alternative<PanelSpelling::Checking>(spelling.phase), this));
    if (hasIssues) {
        // The hint about choosing another variant is shown if at least one issue has a suggestion;
        // otherwise an empty hint makes correctionRows leave the label out.
        const bool anySuggestion =
            std::ranges::any_of(done->correction.issues, [](const auto& issue) { return !issue.suggestions.empty(); });
        correctionRows(*this, rows_, spelling.id, done->correction, CorrectionText::Mode::spelling, isEditable,
                       anySuggestion ? u"Нажмите на слово, чтобы выбрать другой вариант" : u"", 0,
                       [this](auto call) { later(std::move(call)); });
    } else if (done) {
        // Finding no issues in a partly checked text proves nothing, so an incomplete result gets
        // its own message instead of "no errors".
        rows_->addWidget(PaneStyle::symbolLabel("checkmark.circle",
                                                done->correction.isIncomplete
                                                    ? QStringLiteral("Спеллер не смог проверить текст")
                                                    : QStringLiteral("Ошибок не найдено"),
                                                13, this));
    } else if (const auto* failed = std::get_if<PanelSpelling::Failed>(&spelling.phase)) {
        rows_->addWidget(PaneStyle::label(qs(failed->message), 12, true, true, this));
    } else {
        rows_->addWidget(PaneStyle::label(QStringLiteral("Проверяю…"), 16, true, false, this));
    }
}

void TypographyDetailView::build(const PopupDetail& detail, bool isEditable) {
    const auto& typography = std::get<PanelTypography>(detail.pane);
    const auto* done = std::get_if<PanelTypography::Done>(&typography.phase);
    const bool hasChanges = done && !done->correction.issues.empty();
    frame(rows_, 6, hasChanges ? 4 : 10);
    // Any phase other than Done counts as busy, matching the last branch below; unlike spelling,
    // this pane has no branch for a failure.
    rows_->addLayout(PaneStyle::header(qs(PaneTexts::typographyTitle(typography.phase)), !done, this));
    if (hasChanges) {
        // Passes a fixed hint, because a click here undoes an edit and needs no list of
        // suggestions. The row's spacing of 8 separates that hint from the button.
        correctionRows(*this, rows_, typography.id, done->correction, CorrectionText::Mode::typography, isEditable,
                       u"Нажмите на правку, чтобы вернуть как было", 8, [this](auto call) { later(std::move(call)); });
    } else if (done) {
        rows_->addWidget(PaneStyle::symbolLabel("checkmark.circle", QStringLiteral("Править нечего"), 13, this));
    } else {
        rows_->addWidget(PaneStyle::label(QStringLiteral("Расставляю кавычки и тире…"), 16, true, false, this));
    }
}

// MARK: definitions

DictionaryEntryView::DictionaryEntryView(const DictionaryEntry& entry, QWidget* parent) : QWidget(parent) {
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(5);
    auto* heading = new RichTextLabel(16, 0, this);
    heading->setObjectName(QStringLiteral("heading"));
    // The headword and grammar are two runs of one label, so they share a baseline and wrap
    // together. The two spaces between them belong to the grammar run and vanish with it when
    // there is no grammar.
    std::vector<LabelRun> runs{{entry.headword, StyleFont{.pointSize = 16, .semibold = true}, {}, {}}};
    if (!entry.grammar.empty()) runs.push_back({u"  " + entry.grammar, StyleFont{.pointSize = 12}, {}, {}, true});
    heading->setRuns(runs);
    rows->addWidget(heading);
    // A lone sense gets no number; from two on they are numbered from 1, so index 0 shows "1.".
    const bool numbered = entry.senses.size() >= 2;
    for (std::size_t i = 0; i < entry.senses.size(); ++i) {
        auto* line = new QHBoxLayout;
        line->setSpacing(5);
        if (numbered) {
            auto* number = PaneStyle::label(QString::number(i + 1) + u'.', 13, true, false, this);
            number->setObjectName(QStringLiteral("senseNumber"));
            number->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            // Reserves room for two digits, so that the senses after "9." and "10." start at the
            // same place.
            number->setMinimumWidth(number->fontMetrics().horizontalAdvance(QStringLiteral("00.")));
            line->addWidget(number, 0, Qt::AlignTop);
        }
        auto* sense = new RichTextLabel(13, 2, this);
        sense->setObjectName(QStringLiteral("sense"));
        sense->setRuns({{entry.senses[i], std::nullopt, {}, {}}});
        line->addWidget(sense, 1);
        rows->addLayout(line);
    }
    for (const auto& section : entry.sections) {
        auto* text = new RichTextLabel(12, 0, this);
        text->setObjectName(QStringLiteral("section"));
        text->setSecondary(true);
        text->setRuns({{section.title + u":", StyleFont{.pointSize = 12, .semibold = true}, {}, {}},
                       {u" " + section.text, std::nullopt, {}, {}}});
        rows->addWidget(text);
    }
    // The text wraps, so the height depends on the width; the policy says the same as the
    // hasHeightForWidth override.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int DictionaryEntryView::heightForWidth(int width) const {
    // A layout without height-for-width gives no usable answer for a width, so its plain size hint
    // is used then.
    return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->totalSizeHint().height();
}

QSize DictionaryEntryView::sizeHint() const {
    // The labels wrap, so a height needs some width to be measured at; 320 serves as the nominal
    // one.
    return {320, heightForWidth(320)};
}

// The editable flag is ignored, as this pane offers no action on the selection.
void DefinitionDetailView::build(const PopupDetail& detail, bool) {
    const auto& definition = std::get<PanelDefinition>(detail.pane);
    frame(rows_, 6, 10);
    // The system has no dictionary application to open the word in: the header has no button for it.
    rows_->addLayout(PaneStyle::header(QStringLiteral("Словарь"),
                                       std::holds_alternative<PanelDefinition::LookingUp>(definition.phase), this));
    if (const auto* found = std::get_if<PanelDefinition::Found>(&definition.phase)) {
        // A long article scrolls inside a height capped at 300 instead of stretching the pane.
        rows_->addWidget(new CappedScrollView(new DictionaryEntryView(found->entry), 300, this));
    } else if (std::holds_alternative<PanelDefinition::NotFound>(definition.phase)) {
        rows_->addWidget(PaneStyle::label(qs(PaneTexts::definitionNotFound(definition.term)), 12, true, true, this));
    } else {
        rows_->addWidget(PaneStyle::label(QStringLiteral("Ищу в словаре…"), 16, true, false, this));
    }
}

// MARK: commands

CommandDetailView::CommandDetailView(QWidget* parent) : DetailPaneView(parent), ticker_(new QTimer(this)) {
    // Single-shot because tick() works out a new delay each time instead of repeating a fixed
    // interval.
    ticker_->setSingleShot(true);
    connect(ticker_, &QTimer::timeout, this, [this] { tick(); });
}

// Refreshes the clock and arms the timer for the next change. It does nothing when no command is
// running, since build clears elapsed_ first and sets it only in the running branch.
void CommandDetailView::tick() {
    if (!elapsed_) return;
    // Dividing by 1000.0 keeps the fraction of a second, which the delay below depends on.
    const Date now = Date::fromUnix(QDateTime::currentMSecsSinceEpoch() / 1000.0);
    elapsed_->setText(elapsed(startedAt_, now));
    // Redrawn once a second, on the second of the run.
    const double since = std::max(now.secondsSince(startedAt_), 0.0);
    // Waits for the rest of the current second: at 3.4 s that is 3 + 1 - 3.4 = 0.6, or 600 ms.
    // Counting from the start time keeps late firings from adding up. At 3.9995 s the cast would
    // give 0, so the minimum of 1 ms prevents an immediate refire.
    ticker_->start(std::max(1, static_cast<int>((std::floor(since) + 1 - since) * 1000)));
}

// A missing text becomes an empty string, so the label keeps its place in the row while there is
// nothing to show.
QString CommandDetailView::elapsed(Date startedAt, Date now) {
    const auto text = PanelCommand::elapsedText(now.secondsSince(startedAt));
    return text ? qs(*text) : QString();
}

void CommandDetailView::build(const PopupDetail& detail, bool isEditable) {
    const auto& command = std::get<PanelCommand>(detail.pane);
    const auto* done = std::get_if<PanelCommand::Done>(&command.phase);
    const bool hasOutput = done && !done->output.text.empty();
    frame(rows_, 6, hasOutput ? 4 : 10);
    const bool running = std::holds_alternative<PanelCommand::Running>(command.phase);
    rows_->addLayout(PaneStyle::header(qs(command.title), running, this));
    // Must come before anything new is built: on a rebuild the timer may still be armed and
    // elapsed_ still points at the earlier build's label, which a late tick would write to.
    ticker_->stop();
    elapsed_ = nullptr;
    if (running) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        auto* running = PaneStyle::label(QStringLiteral("Выполняю…"), 16, true, false, this);
        // Holds the word at its own width; the elapsed time, with stretch 1, takes the rest and so
        // stands right after it.
        running->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        line->addWidget(running, 0, Qt::AlignBaseline);
        elapsed_ = PaneStyle::label(QString(), 12, false, false, this);
        elapsed_->setObjectName(QStringLiteral("elapsed"));
        QPalette palette = elapsed_->palette();
        palette.setColor(QPalette::WindowText, PaneStyle::tertiary(*this));
        elapsed_->setPalette(palette);
        line->addWidget(elapsed_, 1, Qt::AlignBaseline);
        rows_->addLayout(line);
        // Set before tick(), which reads it. That direct call fills the label at once and starts
        // the chain of timer shots.
        startedAt_ = command.startedAt;
        tick();
        return;
    }
    if (const auto* failed = std::get_if<PanelCommand::Failed>(&command.phase)) {
        rows_->addWidget(PaneStyle::symbolLabel("exclamationmark.triangle", qs(failed->message), 12, this));
        return;
    }
    // Running and failed commands have returned by now, so this is a finished command whose output
    // text is empty.
    if (!hasOutput) {
        rows_->addWidget(PaneStyle::label(QStringLiteral("Команда ничего не вывела."), 12, true, false, this));
        return;
    }
    // `done` is not null here, because hasOutput can't be true without it.
    const auto& output = done->output;
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    // Code is shown smaller and monospaced; other output takes size 16 and a run without a font of
    // its own. The label has no parent yet and becomes the content of the scroll view below.
    auto* text = new RichTextLabel(output.isCode ? 13 : 16, output.isCode ? 2 : 3);
    text->setObjectName(QStringLiteral("output"));
    text->setRuns({{output.displayedText,
                    output.isCode ? std::optional(StyleFont{.pointSize = 13, .monospaced = true}) : std::nullopt,
                    {},
                    {}}});
    column->addWidget(new CappedScrollView(text, 300, this));
    if (output.isTruncated)
        column->addWidget(PaneStyle::label(
            QStringLiteral("Показано начало вывода — скопируется и вставится он целиком."), 11, true, true, this));
    rows_->addLayout(column);
    auto* row = buttonRow(rows_, 2);
    // Sends the command's id and not the shown text, which may be just the beginning of the
    // output. Both buttons copy this lambda, so it may go out of scope with build.
    const auto use = [this, id = command.id](PanelCommand::Use how) {
        later([id, how](const PopupHandlers& h) {
            if (h.useCommandOutput) h.useCommandOutput(id, how);
        });
    };
    auto* copy = textButton(PaneTexts::copy, this);
    connect(copy, &QAbstractButton::clicked, this, [use] { use(PanelCommand::Use::copy); });
    row->addWidget(copy);
    // Copying is offered in both cases and replacing is added for an editable field, unlike the
    // correction panes, where one button changes its title.
    if (isEditable) {
        auto* replace = textButton(PaneTexts::replaceSelection, this);
        connect(replace, &QAbstractButton::clicked, this, [use] { use(PanelCommand::Use::replace); });
        row->addWidget(replace);
    }
    row->addStretch(1);
}

// The view comes back unfilled, as build isn't called here. A pane kind without a branch gives
// null, so callers must check the result; a kind newly added to the variant would still compile
// and land there.
DetailPaneView* makeDetailPaneView(const PopupDetail& detail, QWidget* parent) {
    return std::visit(
        [parent](const auto& pane) -> DetailPaneView* {
            using Pane = std::decay_t<decltype(pane)>;
            if constexpr (std::is_same_v<Pane, std::vector<TransformOption>>)
                return new TransformsDetailView(parent);
            else if constexpr (std::is_same_v<Pane, PanelTranslation>)
                return new TranslationDetailView(parent);
            else if constexpr (std::is_same_v<Pane, PanelSpelling>)
                return new SpellingDetailView(parent);
            else if constexpr (std::is_same_v<Pane, PanelTypography>)
                return new TypographyDetailView(parent);
            else if constexpr (std::is_same_v<Pane, PanelDefinition>)
                return new DefinitionDetailView(parent);
            else if constexpr (std::is_same_v<Pane, PanelCommand>)
                return new CommandDetailView(parent);
            else
                return nullptr;
        },
        detail.pane);
}

}  // namespace tekstush
