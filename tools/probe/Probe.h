#pragma once
// Subcommands of tekstush-probe. A subcommand file defines its function and registers it:
//
//   static int run(const std::vector<std::string>& args) { ... return 0; }
//   static const tekstush::probe::Registration registration{"hotkey-parse", "TEXT", "parse a stored hot key", run};

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush::probe {

using Command = std::function<int(const std::vector<std::string>& args)>;

struct Registration {
    Registration(std::string name, std::string usage, std::string summary, Command command);
};

// A finite decimal number taking the whole text; nothing otherwise.
std::optional<double> number(std::string_view text);

}  // namespace tekstush::probe
