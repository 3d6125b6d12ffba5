/*
 * Reads and edits the stored snippets by id, and decides which warnings, marks and counts the page
 * shows for them. A new snippet gets its id from add, and the page then passes that id to snippet,
 * update and remove. What counts as a template or a usable phrase is asked of the parser and the
 * settings helpers, not decided here.
 */
#include "Core/SettingsUI/CannedTextsPage.h"

#include "Core/Autocorrect/AutocorrectSettings.h"
#include "Core/Autocorrect/TextReplacements.h"
#include "Core/Foundation/Text.h"
#include "Core/Settings/AppSettings.h"
#include "Core/SettingsUI/TypingPages.h"
#include "Core/Suggestions/SuggestionSettings.h"
#include "Core/Text/SnippetTemplate.h"

namespace tekstush::CannedTextsPage {

std::u16string menuTitle(const Token& token) {
    return std::u16string(token.title) + u"   " + std::u16string(token.token);
}

bool showsAutocorrectWarning(const AppSettings& settings) {
    // Being off is not enough: at least one replacement rule must exist, so a user without
    // abbreviations sees no warning.
    return !settings.autocorrectEnabled.get() && !autocorrectRules(settings).replacements.empty();
}

bool showsSuggestionsWarning(const AppSettings& settings) {
    return !settings.suggestionsEnabled.get() && !usableSuggestionPhrases(settings).empty();
}

CannedText snippet(const AppSettings& settings, const UUID& id) {
    for (const CannedText& text : settings.cannedTexts.get())
        if (text.id == id) return text;
    // Lets a row whose snippet has just been removed still draw, as an empty one.
    return CannedText{.id = id};
}

void update(AppSettings& settings, const CannedText& snippet) {
    auto list = settings.cannedTexts.peek();
    bool found = false;
    for (CannedText& text : list)
        if (text.id == snippet.id) {
            text = snippet;
            found = true;
        }
    // Without a match nothing is written, so a late edit cannot bring a removed snippet back.
    if (found) settings.cannedTexts.set(std::move(list));
}

void remove(AppSettings& settings, const UUID& id) {
    settings.cannedTexts.modify([&id](std::vector<CannedText>& list) {
        std::erase_if(list, [&id](const CannedText& text) { return text.id == id; });
    });
}

UUID add(AppSettings& settings) {
    const UUID id = UUID::random();
    settings.cannedTexts.modify([&id](std::vector<CannedText>& list) { list.push_back(CannedText{.id = id}); });
    return id;
}

bool isTemplate(std::u16string_view text) {
    return SnippetTemplate::parse(text).has_value();
}

bool isExpandedThroughClipboard(std::u16string_view text) {
    // Wraps the text in a replacement to put the question to the corrector's own rule, which keeps
    // this answer in step with it.
    return WordCorrector::isSnippet(TextReplacement{.replacement = std::u16string(text)});
}

bool suggests(const CannedText& snippet) {
    // The stored flag is left alone, so once the text stops being a template the checkbox shows
    // the user's earlier choice again.
    return snippet.suggests && !isTemplate(snippet.text);
}

std::u16string countText(std::int64_t count) {
    if (count == 0) return u"Заготовок пока нет";
    return TypingPage::snippetCount(count);
}

}  // namespace tekstush::CannedTextsPage
