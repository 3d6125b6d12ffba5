/*
 * Gives each global hot key role its text name in one constant table, whose declared size of five
 * equals the number of entries.
 */
#pragma once

#include "Core/Foundation/Enum.h"

namespace tekstush {

// The five global hot keys.
enum class HotKeyRole { paste, cycler, history, screenText, layoutSwitch };

inline constexpr EnumNames<HotKeyRole, 5> hotKeyRoleNames{{{
    {HotKeyRole::paste, "paste"},
    {HotKeyRole::cycler, "cycler"},
    {HotKeyRole::history, "history"},
    {HotKeyRole::screenText, "screenText"},
    {HotKeyRole::layoutSwitch, "layoutSwitch"},
}}};

}  // namespace tekstush
