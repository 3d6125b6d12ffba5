#pragma once
// Subcommands of tekstush-probe. A subcommand file defines its function and registers it:
//
//   namespace TEKSTUSH_PROBE_FILE {
//   int run(const std::vector<std::string>& args) { ... return 0; }
//   const tekstush::probe::Registration registration{"hotkey-parse", "TEXT", "parse a stored hot key", run};
//   }

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a subcommand file keeps to itself goes into `namespace TEKSTUSH_PROBE_FILE`: unnamed when files
// compile one by one, named after the file in a unity batch, where every file's `run` and
// `registration` would otherwise meet.
#ifndef TEKSTUSH_PROBE_FILE
#define TEKSTUSH_PROBE_FILE
#endif

namespace tekstush::probe {

using Command = std::function<int(const std::vector<std::string>& args)>;

struct Registration {
    Registration(std::string name, std::string usage, std::string summary, Command command);
};

// A finite decimal number taking the whole text; nothing otherwise.
std::optional<double> number(std::string_view text);

}  // namespace tekstush::probe
