/*
 * Resolves the configured entries into the row of buttons and separators for one selection. A
 * first pass walks the enabled entries, dropping those that do not apply and tidying separators; a
 * second finds the required actions still missing and puts them in front. Both passes ask
 * isAvailable(), so a required action that does not suit the selection stays out as well.
 */
#include "Core/Popup/PopupItem.h"

#include "Core/Foundation/Text.h"
#include "Core/Panel/WordDefinition.h"

#include <algorithm>
#include <optional>

namespace tekstush {

PopupActionID PopupItem::identity() const {
    if (const auto* b = asButton()) return b->id;
    return PopupActionID::separator(std::get<UUID>(value));
}

// The id is fixed, so resolving the same input twice gives rows that compare equal. The parse
// result is dereferenced unchecked, so the literal must stay a valid UUID.
UUID PopupItem::requiredSeparatorID() {
    static const UUID id = *UUID::parse("5C0B7E2A-1D3F-4E8B-9A6C-2F4D8E1B3A70");
    return id;
}

namespace {

bool isAvailable(TextAction action, const PopupItem::Context& context) {
    switch (action) {
        case TextAction::cut:
        case TextAction::paste:
            return context.isEditable;
        // The cheap bound first: a grapheme holds at least one unit.
        case TextAction::transform:
            // Up to 100,000 units pass without counting. A longer text is counted: 100,000 emoji
            // of two units each make 200,000 units and still pass.
            return context.text.size() <= 100'000 || graphemeCount(context.text) <= 100'000;
        case TextAction::spellcheck:
            return context.text.size() <= 10'000;
        case TextAction::typography:
            return context.text.size() <= PopupItem::maxTypographyLength;
        case TextAction::define:
            return WordDefinition::canLookUp(context.text);
        case TextAction::copy:
        case TextAction::search:
        case TextAction::translate:
        case TextAction::more:
            return true;
    }
    return false;
}

PopupButton builtInButton(TextAction action) {
    return {PopupActionID::builtIn(action), std::u16string(title(action)), std::string(systemImage(action))};
}

}  // namespace

std::vector<PopupItem> PopupItem::resolve(const std::vector<PopupActionID>& enabled,
                                          const std::vector<CustomAction>& customActions, const Context& context,
                                          const std::vector<TextAction>& required) {
    std::vector<PopupItem> items;
    // A separator waits here until a button follows it, so none can lead the row, end it or stand
    // twice in a run. Copy, separator A, separator B, search becomes copy, A, search.
    std::optional<UUID> pending;
    for (const auto& entry : enabled) {
        std::optional<PopupButton> candidate;
        switch (entry.kind) {
            case PopupActionID::Kind::builtIn:
                if (isAvailable(entry.action, context)) candidate = builtInButton(entry.action);
                break;
            case PopupActionID::Kind::custom: {
                const auto found = std::find_if(customActions.begin(), customActions.end(), [&](const CustomAction& a) {
                    // A command whose template is blank is treated like one that no longer exists:
                    // its entry is skipped.
                    return a.id == entry.id && !trimmed(a.templateText).empty();
                });
                if (found != customActions.end())
                    candidate = PopupButton{entry, found->displayTitle(), found->systemImage};
                break;
            }
            case PopupActionID::Kind::separator:
                if (!items.empty() && !pending) pending = entry.id;
                break;
        }
        // A skipped entry leaves the waiting separator in place, so separators on both sides of an
        // unavailable button merge into the first.
        if (!candidate) continue;
        if (pending) {
            items.push_back(separator(*pending));
            pending.reset();
        }
        items.push_back(button(std::move(*candidate)));
    }

    // Holds the missing required buttons in the order they were asked for, then the configured row
    // after them. With copy enabled and translate also required, the row is translate, separator,
    // copy.
    std::vector<PopupItem> result;
    for (const auto action : required) {
        if (!isAvailable(action, context)) continue;
        const auto id = PopupActionID::builtIn(action);
        const bool present = std::any_of(items.begin(), items.end(), [&](const PopupItem& item) {
            const auto* b = item.asButton();
            return b && b->id == id;
        });
        if (!present) result.push_back(button(builtInButton(action)));
    }
    if (result.empty()) return items;
    // The separator needs buttons on both sides; when the configured row is empty, the required
    // buttons stand alone.
    if (!items.empty()) {
        result.push_back(separator(requiredSeparatorID()));
        result.insert(result.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    }
    return result;
}

}  // namespace tekstush
