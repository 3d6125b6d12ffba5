#pragma once
// The built-in actions of the selection panel and the entries of its stored button layout.

#include "Core/Foundation/Enum.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Uuid.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

enum class TextAction { copy, cut, paste, search, translate, transform, spellcheck, typography, define, more };

inline constexpr EnumNames<TextAction, 10> textActionNames{{{
    {TextAction::copy, "copy"},
    {TextAction::cut, "cut"},
    {TextAction::paste, "paste"},
    {TextAction::search, "search"},
    {TextAction::translate, "translate"},
    {TextAction::transform, "transform"},
    {TextAction::spellcheck, "spellcheck"},
    {TextAction::typography, "typography"},
    {TextAction::define, "define"},
    {TextAction::more, "more"},
}}};

inline std::string_view rawValue(TextAction action) {
    return textActionNames.name(action);
}
// Exact and case-sensitive.
inline std::optional<TextAction> textAction(std::string_view rawValue) {
    return textActionNames.from(rawValue);
}

// The button's name as the user sees it.
std::u16string_view title(TextAction action);
// The name of its icon in the symbol set.
std::string_view systemImage(TextAction action);

// One entry of the panel layout: a built-in action, a user command by its id, or a separator whose
// id only gives it a stable identity.
struct PopupActionID {
    enum class Kind { builtIn, custom, separator };

    Kind kind = Kind::builtIn;
    TextAction action = TextAction::copy;  // for builtIn; copy otherwise
    UUID id;                               // for custom and separator; zero otherwise

    static PopupActionID builtIn(TextAction action) { return {Kind::builtIn, action, {}}; }
    static PopupActionID custom(UUID id) { return {Kind::custom, TextAction::copy, id}; }
    static PopupActionID separator(UUID id) { return {Kind::separator, TextAction::copy, id}; }

    // "copy", "custom:<UUID>", "separator:<UUID>" with the upper-case UUID text.
    std::string rawValue() const;
    // A prefix followed by a UUID of either case, else a built-in name; nothing for anything else.
    static std::optional<PopupActionID> parse(std::string_view rawValue);

    // Copy, cut, paste, a separator with a fixed id, search, translate, transform, spellcheck,
    // typography, define, more.
    static const std::vector<PopupActionID>& defaultLayout();
    static UUID defaultSeparatorID();

    auto operator<=>(const PopupActionID&) const = default;
};

}  // namespace tekstush
