#pragma once
// A settings store over empty defaults, and cases for the functions that tell whether a feature acts
// in an application.

#include "Core/Settings/AppSettings.h"
#include "Platform/Fake/FakeDefaults.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tekstush::testing {

struct SettingsTest : ::testing::Test {
    std::shared_ptr<FakeDefaults> defaults = std::make_shared<FakeDefaults>();
    AppSettings s{defaults};
};

// Defaults that outlive each launch of the store over them.
struct Store {
    std::shared_ptr<FakeDefaults> defaults = std::make_shared<FakeDefaults>();
    std::unique_ptr<AppSettings> launch() {
        auto settings = std::make_unique<AppSettings>(defaults);
        defaults->writes.clear();
        return settings;
    }
};

inline const UUID first = *UUID::parse("11111111-2222-4333-8444-555555555555");
inline const UUID second = *UUID::parse("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");
inline const UUID third = *UUID::parse("00000000-0000-4000-8000-00000000000C");

using Gate = bool (*)(const AppSettings&, const std::optional<std::string>&);

struct GateCase {
    std::optional<std::string> bundleID;
    bool expected;
};

inline void expectGate(const AppSettings& s, Gate gate, const std::vector<GateCase>& cases, const char* what) {
    for (const auto& c : cases)
        EXPECT_EQ(gate(s, c.bundleID), c.expected) << what << " " << c.bundleID.value_or("(none)");
}

inline const std::optional<std::string> none;

// A feature that is off by default acts nowhere.
inline const std::vector<GateCase> offEverywhere{
    {none, false}, {"com.apple.TextEdit", false}, {"org.gnome.TextEditor", false}};

// Terminals and password managers are left alone by default; code editors are not.
inline const std::vector<GateCase> defaultExclusions{
    {none, true},     {"com.microsoft.VSCode", true}, {"com.jetbrains.pycharm", true},  {"dev.warp.Warp-Stable", false},
    {"kitty", false}, {"Alacritty", false},           {"com.bitwarden.desktop", false}, {"bitwarden", false},
};

}  // namespace tekstush::testing
