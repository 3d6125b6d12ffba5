/*
 * Gives the built-in actions their Russian titles and icon names, and converts popup entries to
 * strings and back. An entry is a built-in action, a custom command or a separator: the first is
 * written as the action's own name, the others as a prefix and a UUID. `parse` reads the same
 * three forms, and `defaultLayout` lists the entries of an unchanged popup.
 */
#include "Core/Panel/Values/TextAction.h"

namespace tekstush {
namespace {

// Shared by `rawValue` and `parse`. Changing a prefix makes strings written with the old one
// unreadable.
constexpr std::string_view customPrefix = "custom:";
constexpr std::string_view separatorPrefix = "separator:";

}  // namespace

// The switch has no default label, so compilers can warn about an action added without a title. A
// value with no case gives an empty view.
std::u16string_view title(TextAction action) {
    switch (action) {
        case TextAction::copy:
            return u"Копировать";
        case TextAction::cut:
            return u"Вырезать";
        case TextAction::paste:
            return u"Вставить";
        case TextAction::search:
            return u"Поиск";
        case TextAction::translate:
            return u"Перевести";
        case TextAction::transform:
            return u"Преобразовать";
        case TextAction::spellcheck:
            return u"Проверить орфографию";
        case TextAction::typography:
            return u"Типограф";
        case TextAction::define:
            return u"Значение слова";
        case TextAction::more:
            return u"Ещё";
    }
    return {};
}

// A new action needs a case here as well as in `title`; without one its icon name is empty.
std::string_view systemImage(TextAction action) {
    switch (action) {
        case TextAction::copy:
            return "doc.on.doc";
        case TextAction::cut:
            return "scissors";
        case TextAction::paste:
            return "doc.on.clipboard";
        case TextAction::search:
            return "magnifyingglass";
        case TextAction::translate:
            return "translate";
        case TextAction::transform:
            return "wand.and.stars";
        case TextAction::spellcheck:
            return "textformat.abc.dottedunderline";
        case TextAction::typography:
            return "quote.opening";
        case TextAction::define:
            return "character.book.closed";
        case TextAction::more:
            return "ellipsis";
    }
    return {};
}

// A fixed identifier makes the default separator the same entry on every run, so layouts that
// contain it compare and serialize alike.
UUID PopupActionID::defaultSeparatorID() {
    // The literal must stay a well-formed UUID, because the parsed result is dereferenced at once.
    static const UUID id = *UUID::parse("5E9A2A7C-0000-4000-8000-000000000001");
    return id;
}

std::string PopupActionID::rawValue() const {
    switch (kind) {
        case Kind::builtIn:
            // The namespace is spelled out because this member function hides the free function of
            // the same name.
            return std::string(tekstush::rawValue(action));
        case Kind::custom:
            return std::string(customPrefix) + id.string();
        case Kind::separator:
            return std::string(separatorPrefix) + id.string();
    }
    return {};
}

// A prefix with a malformed UUID does not end the search: "custom:abc" falls through to the
// built-in names and gives nothing unless an action is called exactly that.
std::optional<PopupActionID> PopupActionID::parse(std::string_view rawValue) {
    if (rawValue.starts_with(customPrefix))
        if (auto id = UUID::parse(rawValue.substr(customPrefix.size()))) return custom(*id);
    if (rawValue.starts_with(separatorPrefix))
        if (auto id = UUID::parse(rawValue.substr(separatorPrefix.size()))) return separator(*id);
    if (auto action = textAction(rawValue)) return builtIn(*action);
    return std::nullopt;
}

// Holds each action that `title` names once, with one separator after the three editing actions.
// Custom commands are not part of it.
const std::vector<PopupActionID>& PopupActionID::defaultLayout() {
    static const std::vector<PopupActionID> layout{
        builtIn(TextAction::copy),       builtIn(TextAction::cut),        builtIn(TextAction::paste),
        separator(defaultSeparatorID()), builtIn(TextAction::search),     builtIn(TextAction::translate),
        builtIn(TextAction::transform),  builtIn(TextAction::spellcheck), builtIn(TextAction::typography),
        builtIn(TextAction::define),     builtIn(TextAction::more),
    };
    return layout;
}

}  // namespace tekstush
