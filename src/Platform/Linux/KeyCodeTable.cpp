/*
 * Translates key positions both ways between virtual key codes and X keycodes through two arrays
 * filled from one list of pairs, so the directions cannot drift apart. A code without a partner
 * gives nullopt. Symbols take a separate path, a fixed switch that does not consult the arrays.
 */
#include "Platform/Linux/KeyCodeTable.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <array>
#include <utility>

namespace tekstush::KeyCodeTable {
namespace {

// {virtual key code, evdev code}. Modifiers follow the session's mapping: Command is Ctrl,
// Control is Super, Option is Alt. The ISO key beside the left Shift is the section key (10).
constexpr std::pair<std::uint16_t, std::uint16_t> pairs[] = {
    {0, 30},    {1, 31},    {2, 32},    {3, 33},    {4, 35},    {5, 34},    {6, 44},    {7, 45},    {8, 46},
    {9, 47},    {10, 86},   {11, 48},   {12, 16},   {13, 17},   {14, 18},   {15, 19},   {16, 21},   {17, 20},
    {18, 2},    {19, 3},    {20, 4},    {21, 5},    {22, 7},    {23, 6},    {24, 13},   {25, 10},   {26, 8},
    {27, 12},   {28, 9},    {29, 11},   {30, 27},   {31, 24},   {32, 22},   {33, 26},   {34, 23},   {35, 25},
    {36, 28},   {37, 38},   {38, 36},   {39, 40},   {40, 37},   {41, 39},   {42, 43},   {43, 51},   {44, 53},
    {45, 49},   {46, 50},   {47, 52},   {48, 15},   {49, 57},   {50, 41},   {51, 14},   {53, 1},    {54, 97},
    {55, 29},   {56, 42},   {57, 58},   {58, 56},   {59, 125},  {60, 54},   {61, 100},  {62, 126},  {64, 187},
    {65, 83},   {67, 55},   {69, 78},   {71, 69},   {75, 98},   {76, 96},   {78, 74},   {79, 188},  {80, 189},
    {81, 117},  {82, 82},   {83, 79},   {84, 80},   {85, 81},   {86, 75},   {87, 76},   {88, 77},   {89, 71},
    {90, 190},  {91, 72},   {92, 73},   {93, 124},  {94, 89},   {96, 63},   {97, 64},   {98, 65},   {99, 61},
    {100, 66},  {101, 67},  {103, 87},  {105, 183}, {106, 186}, {107, 184}, {109, 68},  {110, 127}, {111, 88},
    {113, 185}, {114, 110}, {115, 102}, {116, 104}, {117, 111}, {118, 62},  {119, 107}, {120, 60},  {121, 109},
    {122, 59},  {123, 105}, {124, 106}, {125, 108}, {126, 103},
};

// Both directions as arrays indexed by the code itself. Empty slots hold -1, since 0 is a real
// virtual key code. A new pair must keep its virtual code below 128 and its evdev code at most
// 247.
struct Tables {
    std::array<std::int16_t, 128> toX{};
    std::array<std::int16_t, 256> toVirtual{};
    Tables() {
        toX.fill(-1);
        toVirtual.fill(-1);
        for (const auto& [virtualCode, evdev] : pairs) {
            // The pair {0, 30} gives toX[0] = 38 and toVirtual[38] = 0.
            toX[virtualCode] = std::int16_t(evdev + 8);
            toVirtual[evdev + 8] = std::int16_t(virtualCode);
        }
    }
};
// Filled during static initialization and only read afterwards, so lookups need no lock.
const Tables tables;

}  // namespace

std::optional<std::uint8_t> xKeycode(std::uint16_t virtualKeyCode) {
    // The range check must come first, as the argument may exceed the array; gaps in the list,
    // such as 52, are caught by the -1.
    if (virtualKeyCode >= tables.toX.size() || tables.toX[virtualKeyCode] < 0) return std::nullopt;
    return std::uint8_t(tables.toX[virtualKeyCode]);
}

std::optional<std::uint16_t> virtualKeyCode(std::uint8_t xKeycode) {
    // No range check: an 8-bit index cannot leave the 256 slots.
    if (tables.toVirtual[xKeycode] < 0) return std::nullopt;
    return std::uint16_t(tables.toVirtual[xKeycode]);
}

std::optional<std::uint16_t> virtualKeyCodeOfSymbol(std::uint32_t keysym) {
    switch (keysym) {
        case XKB_KEY_space:
            return 49;
        case XKB_KEY_BackSpace:
            return 51;
        case XKB_KEY_Return:
            return 36;
        case XKB_KEY_Tab:
            return 48;
        default:
            return std::nullopt;
    }
}

}  // namespace tekstush::KeyCodeTable
