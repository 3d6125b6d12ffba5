// The snippets subpage: warnings when snippets are set up for a feature that is off, and the list of
// snippets with their abbreviation, text, insertion menu and suggestion checkbox. Every edit is stored at once.

#include "Core/SettingsUI/CannedTextsPage.h"
#include "Core/Settings/AppSettings.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsPages.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tekstush {

namespace {

// QString keeps its text as UTF-16 and its size counts code units, so the pointer and the length
// are enough to copy it with no conversion. A character outside the basic plane, such as an emoji,
// counts as two. The result owns its copy and may outlive the argument.
std::u16string u16(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())};
}

// The card comes back without a parent, so the caller has to put it into a form. The button does
// nothing to the card itself: `enable` only changes a setting. The button is also the context of
// the connection, so the callback goes away with it.
QWidget* warningCard(const QString& title, const QString& subtitle, const char* name, std::function<void()> enable) {
    auto* card = new SettingsCard;
    card->setObjectName(name);
    auto* button = new QPushButton(QStringLiteral("Включить"));
    QObject::connect(button, &QPushButton::clicked, button, std::move(enable));
    card->addRow(new SettingsRow(title, subtitle, std::nullopt, button));
    return card;
}

// One snippet: it reads and writes its entry of the stored list by id.
class CannedTextRow final : public QWidget {
public:
    // The row keeps no copy of its snippet. Each handler fetches the current one by id, changes
    // one field and stores the whole, so an edit of the abbreviation can't bring back an older
    // text. All the child widgets have to exist before show() at the end, which writes to each
    // field and mark.
    CannedTextRow(std::shared_ptr<AppSettings> settings, UUID id, const std::shared_ptr<TaskQueue>& queue)
        : settings_(std::move(settings)), id_(id) {
        setObjectName("cannedTextRow");
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 4, 0, 4);
        column->setSpacing(6);
        auto* first = new QHBoxLayout;
        first->setSpacing(8);
        abbreviation_ = new QLineEdit(this);
        abbreviation_->setObjectName("abbreviation");
        abbreviation_->setAccessibleName(QStringLiteral("Сокращение"));
        abbreviation_->setPlaceholderText(QStringLiteral("сокращение"));
        abbreviation_->setFixedWidth(110);
        mark_ = new QLabel(this);
        mark_->setObjectName("expansionMark");
        mark_->setFixedSize(16, 16);
        text_ = new GrowingTextEdit(1, 6, this);
        text_->setObjectName("text");
        text_->setAccessibleName(QStringLiteral("Текст"));
        text_->setPlaceholderText(QStringLiteral("С уважением, Иван Петров"));
        auto* tokens = symbolButton("curlybraces",
                                    QStringLiteral("Подстановки: дата, буфер, поле для ввода, место курсора"), this);
        tokens->setObjectName("tokenMenu");
        tokens->setPopupMode(QToolButton::InstantPopup);
        tokens->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
        auto* menu = new QMenu(tokens);
        for (const auto& token : CannedTextsPage::tokens) {
            QAction* item = menu->addAction(qstring(CannedTextsPage::menuTitle(token)));
            // The token is appended to the stored text, at its end and not at the cursor. The
            // field isn't touched here: the change of the list comes back through follow() to
            // show(), which puts the new text in. The lambda owns a string copy of the token.
            connect(item, &QAction::triggered, this, [this, text = std::u16string(token.token)] {
                CannedText snippet = CannedTextsPage::snippet(*settings_, id_);
                snippet.text += text;
                CannedTextsPage::update(*settings_, snippet);
            });
        }
        menu->addSeparator();
        // A disabled action serves as a caption at the foot of the menu: it can be read but not
        // chosen.
        menu->addAction(QStringLiteral("С подстановкой заготовка становится шаблоном"))->setEnabled(false);
        tokens->setMenu(menu);
        auto* remove = symbolButton("minus.circle", QStringLiteral("Удалить заготовку"), this);
        remove->setObjectName("removeCannedText");
        // The handler takes copies of the pointer and the id instead of `this`, because removing
        // the snippet leads to the refill that deletes this very row.
        connect(remove, &QToolButton::clicked, this,
                [settings = settings_, id = id_] { CannedTextsPage::remove(*settings, id); });
        first->addWidget(abbreviation_, 0, Qt::AlignTop);
        first->addWidget(mark_, 0, Qt::AlignTop);
        first->addWidget(text_, 1);
        first->addWidget(tokens, 0, Qt::AlignTop);
        first->addWidget(remove, 0, Qt::AlignTop);
        column->addLayout(first);
        suggests_ = new QCheckBox(QStringLiteral("Подсказывать"), this);
        suggests_->setObjectName("suggests");
        QFont small = suggests_->font();
        small.setPointSizeF(small.pointSizeF() * 0.9);
        suggests_->setFont(small);
        suggests_->setContentsMargins(0, 0, 0, 0);
        auto* second = new QHBoxLayout;
        // The indent puts the checkbox under the text field: 110 for the abbreviation, 8 of
        // spacing, 16 for the mark and 8 of spacing again make 142. Change it together with any of
        // those widths.
        second->setContentsMargins(142, 0, 0, 0);
        second->addWidget(suggests_);
        second->addStretch(1);
        column->addLayout(second);

        // textEdited is emitted for the user's typing but not for setText(), so show() can fill
        // this field without the edit being stored again.
        connect(abbreviation_, &QLineEdit::textEdited, this, [this](const QString& text) {
            CannedText snippet = CannedTextsPage::snippet(*settings_, id_);
            snippet.abbreviation = u16(text);
            CannedTextsPage::update(*settings_, snippet);
        });
        // QPlainTextEdit has no signal for typing alone: textChanged also comes from
        // setPlainText(). The flag set in show() tells the two apart, so that merely displaying a
        // stored text doesn't write it back.
        connect(text_, &QPlainTextEdit::textChanged, this, [this] {
            if (showing_) return;
            CannedText snippet = CannedTextsPage::snippet(*settings_, id_);
            snippet.text = u16(text_->toPlainText());
            CannedTextsPage::update(*settings_, snippet);
            // The marks are drawn from the snippet just edited, so typing a token changes the
            // arrow and the checkbox without waiting for the followed list.
            showMarks(snippet);
        });
        // clicked comes from the user, while setChecked() doesn't emit it. showMarks() can
        // therefore change the tick for display and leave the stored choice as it was.
        connect(suggests_, &QCheckBox::clicked, this, [this](bool on) {
            CannedText snippet = CannedTextsPage::snippet(*settings_, id_);
            snippet.suggests = on;
            CannedTextsPage::update(*settings_, snippet);
        });
        // The first function only reads the list to name what is followed, which is why its result
        // is dropped. Changes made elsewhere, by the token menu for one, reach the fields this
        // way.
        follow(
            this, queue, [settings = settings_] { (void)settings->cannedTexts.get(); }, [this] { show(); });
        show();
    }

private:
    // Each field is written only when it differs from the stored value. The user's own typing also
    // comes back here through the followed list, and setting the same text again would throw the
    // cursor out of its place.
    void show() {
        const CannedText snippet = CannedTextsPage::snippet(*settings_, id_);
        const QString abbreviation = qstring(snippet.abbreviation), text = qstring(snippet.text);
        if (abbreviation_->text() != abbreviation) abbreviation_->setText(abbreviation);
        if (text_->toPlainText() != text) {
            // The flag has to be up for the whole of setPlainText(), because textChanged is
            // emitted from inside that call.
            showing_ = true;
            text_->setPlainText(text);
            // setPlainText() leaves the cursor at the start. Moving it to the end lets the user go
            // on typing right after a token that the menu appended.
            text_->moveCursor(QTextCursor::End);
            showing_ = false;
        }
        showMarks(snippet);
    }
    // The snippet is passed in rather than looked up, so both show() and the typing handler can
    // use the one they already hold.
    void showMarks(const CannedText& snippet) {
        // This answer chooses the mark and its tooltip; isTemplate() below is a separate question
        // and governs the checkbox. Keep them apart.
        const bool clipboard = CannedTextsPage::isExpandedThroughClipboard(snippet.text);
        const char* symbol = clipboard ? "doc.on.clipboard" : "arrow.right";
        mark_->setPixmap(symbolIcon(symbol, palette(), 12, secondaryTextColor(palette())).pixmap(12, 12));
        mark_->setAlignment(Qt::AlignCenter);
        // A pixmap can't tell which symbol it was drawn from, so the name is kept beside it as a
        // property.
        mark_->setProperty("symbol", QString::fromLatin1(symbol));
        mark_->setToolTip(clipboard ? QStringLiteral("Шаблон: по сокращению вставляется целиком через буфер, "
                                                     "подстановки раскрываются")
                                    : QStringLiteral("Печатается вместо сокращения"));
        const bool isTemplate = CannedTextsPage::isTemplate(snippet.text);
        suggests_->setChecked(CannedTextsPage::suggests(snippet));
        // Only the control is disabled for a template; the snippet's own `suggests` field isn't
        // changed here.
        suggests_->setEnabled(!isTemplate);
        suggests_->setToolTip(isTemplate ? QStringLiteral("Заготовку с датой, буфером или полем для ввода подсказка не "
                                                          "предлагает — она вставляется только по сокращению")
                                         : QStringLiteral("Заготовку предложит подсказка: наберите первые буквы "
                                                          "текста, и Tab допечатает его целиком"));
    }

    std::shared_ptr<AppSettings> settings_;
    UUID id_;
    QLineEdit* abbreviation_;
    QLabel* mark_;
    GrowingTextEdit* text_;
    QCheckBox* suggests_;
    // True only while show() replaces the text, so the textChanged handler can skip that change.
    bool showing_ = false;
};

// The ids come in list order, so comparing two results shows a snippet added, removed or moved: A,
// B against B, A differs. A changed text or abbreviation gives an equal result.
std::vector<UUID> ids(const AppSettings& settings) {
    std::vector<UUID> found;
    for (const CannedText& text : settings.cannedTexts.get()) found.push_back(text.id);
    return found;
}

}  // namespace

void addCannedTextsPage(SettingsForm& form, const SettingsPageContext& context) {
    const auto& settings = context.settings;
    // The first function reads what the card depends on and the second builds it, or returns null
    // when there is nothing to warn about. The button sets the preference and leaves the card to
    // this rebuilding.
    form.addSection(rebuilt(
        context, [settings] { (void)CannedTextsPage::showsAutocorrectWarning(*settings); },
        [settings]() -> QWidget* {
            if (!CannedTextsPage::showsAutocorrectWarning(*settings)) return nullptr;
            return warningCard(QStringLiteral("Автоисправление выключено"),
                               QStringLiteral("Сокращения срабатывают, только когда оно включено"),
                               "autocorrectWarning", [settings] { settings->autocorrectEnabled.set(true); });
        }));
    form.addSection(rebuilt(
        context, [settings] { (void)CannedTextsPage::showsSuggestionsWarning(*settings); },
        [settings]() -> QWidget* {
            if (!CannedTextsPage::showsSuggestionsWarning(*settings)) return nullptr;
            return warningCard(QStringLiteral("Подсказки выключены"),
                               QStringLiteral("Заготовки появляются в подсказках, только когда они включены"),
                               "suggestionsWarning", [settings] { settings->suggestionsEnabled.set(true); });
        }));

    auto* list = new SettingsSection(
        std::nullopt, std::nullopt,
        QStringLiteral(
            "Наберите сокращение и пробел — вместо него появится текст заготовки: «тлф» → «телефон», «Тлф» "
            "→ «Телефон». С галочкой «Подсказывать» заготовку предложит подсказка, как только вы наберёте её "
            "первые буквы.\n\nВ текст можно добавить дату, время, содержимое буфера или поле, которое я "
            "спрошу при вставке, — кнопка { } в строке. Новая строка — Alt+Enter."));
    list->setObjectName("cannedTexts");
    // Rows are made anew only when snippets come, go or move; typing in a row keeps its field.
    auto* rows = new QWidget;
    rows->setObjectName("cannedTextRows");
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The optional starts empty, which equals no list, not even an empty one. The first refill
    // thus always runs and hides the holder when there are no snippets. It is shared because the
    // refill is copied into follow() and both copies must see the same ids.
    auto shownIds = std::make_shared<std::optional<std::vector<UUID>>>();
    const auto refill = [settings, shownIds, column, rows, queue = context.mainQueue] {
        if (*shownIds == ids(*settings)) return;
        *shownIds = ids(*settings);
        // takeAt() hands the item over, and deleting a layout item doesn't delete its widget, so
        // both are deleted here. It returns null once the layout is empty, which ends the loop.
        while (QLayoutItem* item = column->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const UUID& id : **shownIds) column->addWidget(new CannedTextRow(settings, id, queue));
        rows->setVisible(!(*shownIds)->empty());
    };
    // The rows are filled directly before the list is followed. A further call with the same ids
    // returns at once, so repeating it costs nothing.
    refill();
    follow(
        rows, context.mainQueue, [settings] { (void)settings->cannedTexts.get(); }, refill);
    list->addRow(rows);
    auto* footer = new QWidget;
    auto* line = new QHBoxLayout(footer);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* count = captionLabel(footer);
    count->setObjectName("cannedTextCount");
    auto* add = new QPushButton(QStringLiteral("Добавить заготовку"), footer);
    add->setObjectName("addCannedText");
    // Adding only changes the stored list. The new row comes from the refill and the new number
    // from showCount, both of which follow that list.
    QObject::connect(add, &QPushButton::clicked, add, [settings] { CannedTextsPage::add(*settings); });
    line->addWidget(count);
    line->addStretch(1);
    line->addWidget(add);
    const auto showCount = [count, settings] {
        count->setText(qstring(CannedTextsPage::countText(std::int64_t(settings->cannedTexts.peek().size()))));
    };
    showCount();
    follow(
        count, context.mainQueue, [settings] { (void)settings->cannedTexts.get(); }, showCount);
    list->addRow(footer);
    form.addSection(list);
}

}  // namespace tekstush
