#pragma once
// The row the selection panel actually shows: the configured layout resolved against the selection.

#include "Core/Panel/Values/CustomAction.h"
#include "Core/Panel/Values/TextAction.h"

#include <string>
#include <variant>
#include <vector>

namespace tekstush {

struct PopupButton {
    PopupActionID id;
    std::u16string title;
    std::string systemImage;
    bool operator==(const PopupButton&) const = default;
};

struct PopupItem {
    // The longest selection (UTF-16 units) the typography button is offered and worked on for.
    static constexpr std::size_t maxTypographyLength = 20'000;

    // A button, or a separator when `separator` is set.
    std::variant<PopupButton, UUID> value;

    static PopupItem button(PopupButton b) { return {std::move(b)}; }
    static PopupItem separator(UUID id) { return {id}; }

    bool isSeparator() const { return std::holds_alternative<UUID>(value); }
    const PopupButton* asButton() const { return std::get_if<PopupButton>(&value); }
    // A button's action id; for a separator the separator entry with its id.
    PopupActionID identity() const;

    // The separator that follows the buttons of required actions.
    static UUID requiredSeparatorID();

    // What the panel acts on; resolution reads the text and whether it is editable.
    struct Context {
        std::u16string text;
        bool isEditable = false;
    };
    // The row for `context`; empty means the panel is not shown. `required` actions that are
    // available but missing come first, set off by the required separator.
    static std::vector<PopupItem> resolve(const std::vector<PopupActionID>& enabled,
                                          const std::vector<CustomAction>& customActions, const Context& context,
                                          const std::vector<TextAction>& required);

    bool operator==(const PopupItem&) const = default;
};

}  // namespace tekstush
