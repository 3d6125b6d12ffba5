#pragma once
// The editors of the panel's search, translation and typography buttons and of a user command: the search
// engines offered, how the engine choice and the group switches read and write the preferences, and the
// texts that depend on what is stored. Main thread only.

#include "Core/Foundation/Enum.h"
#include "Core/Panel/Values/CustomAction.h"
#include "Core/Typography/Values/TypographyGroup.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tekstush {

class AppSettings;

enum class SearchEngine { google, duckDuckGo, yandex, bing, kagi, custom };

inline constexpr EnumNames<SearchEngine, 6> searchEngineNames{{{
    {SearchEngine::google, "google"},
    {SearchEngine::duckDuckGo, "duckDuckGo"},
    {SearchEngine::yandex, "yandex"},
    {SearchEngine::bing, "bing"},
    {SearchEngine::kagi, "kagi"},
    {SearchEngine::custom, "custom"},
}}};

namespace SearchEngines {
inline constexpr std::array<SearchEngine, 6> all{SearchEngine::google, SearchEngine::duckDuckGo, SearchEngine::yandex,
                                                 SearchEngine::bing,   SearchEngine::kagi,       SearchEngine::custom};
std::u16string_view title(SearchEngine engine);
// The preset's address template; none for `custom`.
std::optional<std::u16string_view> urlTemplate(SearchEngine engine);
// The preset whose template equals `text` exactly; never `custom`.
std::optional<SearchEngine> preset(std::u16string_view text);
}  // namespace SearchEngines

// The search editor's choice: `isCustom` is the editor's own, set when it opens and by each choice.
class SearchEngineChoice {
public:
    explicit SearchEngineChoice(const AppSettings& settings);
    bool isCustom() const { return isCustom_; }
    SearchEngine engine(const AppSettings& settings) const;
    // A preset stores its template; `custom` keeps the stored one for editing.
    void choose(AppSettings& settings, SearchEngine engine);

private:
    bool isCustom_;
};

namespace TypographyEditor {
// The groups with a switch, in their order; `money` has none.
inline constexpr std::array<TypographyGroup, 9> groups{
    TypographyGroup::punctuation, TypographyGroup::dash,    TypographyGroup::nbsp,
    TypographyGroup::space,       TypographyGroup::symbols, TypographyGroup::number,
    TypographyGroup::date,        TypographyGroup::other,   TypographyGroup::typo};
bool isOn(const AppSettings& settings, TypographyGroup group);
// On removes every occurrence; off appends the group once.
void set(AppSettings& settings, TypographyGroup group, bool on);
// The subtitle of the "Буква «ё»" row: whether the language model decides the ambiguous words.
std::u16string_view yoSubtitle(bool modelAvailable, bool modelEnabled);
}  // namespace TypographyEditor

namespace CustomActionEditor {
// The symbol a new command of the kind starts with.
std::string_view defaultSymbol(CustomAction::Kind kind);
// A command still showing its kind's symbol follows the kind; a chosen symbol stays.
CustomAction withKind(CustomAction action, CustomAction::Kind kind);
// "Своё действие «…»".
std::u16string sectionTitle(const CustomAction& action);
// The editor's footer; a command's names the shell when it is not zsh.
std::u16string hint(CustomAction::Kind kind, bool inZsh = true);
// "Выполнить команду" or "Открыть адрес".
std::u16string_view kindTitle(CustomAction::Kind kind);
// The placeholder of the address field: an address on a host reserved for examples.
inline constexpr std::u16string_view addressPlaceholder = u"https://example.com/search?q={text}";
inline constexpr std::u16string_view commandPlaceholder = u"tr '[:lower:]' '[:upper:]'";
}  // namespace CustomActionEditor

}  // namespace tekstush
