/*
 * Command objects enter themselves in a shared table during static initialisation, and main then
 * looks up argv[1] there and returns the command's result as the exit status.
 */
#include "probe/Probe.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

namespace tekstush::probe {
namespace {

struct Entry {
    std::string usage;
    std::string summary;
    Command command;
};

std::map<std::string, Entry>& commands() {
    // Built on first call, so registrations in other source files find it ready whatever their
    // initialisation order.
    static std::map<std::string, Entry> table;
    return table;
}

}  // namespace

Registration::Registration(std::string name, std::string usage, std::string summary, Command command) {
    // A repeated name replaces the earlier entry.
    commands()[std::move(name)] = {std::move(usage), std::move(summary), std::move(command)};
}

std::optional<double> number(std::string_view text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be one finite number: "0.5x" stops at the x and is rejected, and "inf"
    // parses but fails isfinite.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace tekstush::probe

int main(int argc, char* argv[]) {
    using namespace tekstush::probe;
    if (argc < 2 || !commands().contains(argv[1])) {
        std::fprintf(stderr, "usage: tekstush-probe COMMAND [ARGS...]\n\ncommands:\n");
        for (const auto& [name, entry] : commands())
            std::fprintf(stderr, "  %s %s\n      %s\n", name.c_str(), entry.usage.c_str(), entry.summary.c_str());
        return 2;
    }
    return commands().at(argv[1]).command(std::vector<std::string>(argv + 2, argv + argc));
}
