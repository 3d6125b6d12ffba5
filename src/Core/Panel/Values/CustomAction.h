#pragma once
// The user's own panel commands: open an address built from a template, or run a command line.

#include "Core/Foundation/Enum.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Uuid.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

struct CustomAction {
    enum class Kind { openURL, shellScript };
    // Where a command line's output goes.
    enum class Output { none, copy, panel };

    UUID id;
    std::u16string title;     // may be empty
    std::string systemImage;  // symbol name of the button's icon
    Kind kind = Kind::openURL;
    std::u16string templateText;  // the address template or the command line
    Output output = Output::copy;

    // The trimmed title, or a name for the kind when that is empty.
    std::u16string displayTitle() const;

    // All six members.
    OrderedJson json() const;
    // Nothing when "id" or "kind" is missing or malformed, or a text member has another type; an
    // unreadable "output" gives `copy`, the old "replace" is `panel`.
    static std::optional<CustomAction> fromJson(const Json& json);

    // The stored list: elements that do not read are dropped; data that is no JSON array is empty.
    static std::vector<CustomAction> decodeList(std::string_view data);
    static std::string encodeList(const std::vector<CustomAction>& actions);

    struct SymbolGroup {
        std::u16string_view title;
        std::vector<std::string_view> symbols;
    };
    // The icon choices offered by the command editor.
    static const std::vector<SymbolGroup>& symbolGroups();

    bool operator==(const CustomAction&) const = default;
};

inline constexpr EnumNames<CustomAction::Kind, 2> customActionKindNames{{{
    {CustomAction::Kind::openURL, "openURL"},
    {CustomAction::Kind::shellScript, "shellScript"},
}}};

inline constexpr EnumNames<CustomAction::Output, 3> customActionOutputNames{{{
    {CustomAction::Output::none, "none"},
    {CustomAction::Output::copy, "copy"},
    {CustomAction::Output::panel, "panel"},
}}};

// An output read on its own: the three names and the old "replace"; nothing for anything else.
std::optional<CustomAction::Output> customActionOutput(std::string_view rawValue);

}  // namespace tekstush
