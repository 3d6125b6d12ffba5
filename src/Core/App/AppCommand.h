#pragma once

#include "Core/Foundation/Enum.h"

#include <optional>
#include <string_view>

namespace tekstush {

// Actions several input paths can trigger; stored by case name inside trackpad actions.
enum class AppCommand { cut, pasteLatest, showHistory, recognizeScreenText, convertLayout };

inline constexpr EnumNames<AppCommand, 5> appCommandNames{{{
    {AppCommand::cut, "cut"},
    {AppCommand::pasteLatest, "pasteLatest"},
    {AppCommand::showHistory, "showHistory"},
    {AppCommand::recognizeScreenText, "recognizeScreenText"},
    {AppCommand::convertLayout, "convertLayout"},
}}};

inline std::string_view rawValue(AppCommand command) {
    return appCommandNames.name(command);
}
inline std::optional<AppCommand> appCommand(std::string_view rawValue) {
    return appCommandNames.from(rawValue);
}

}  // namespace tekstush
