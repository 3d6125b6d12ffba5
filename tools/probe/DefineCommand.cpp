// define WORD...: the definition pane's pieces of the article the installed DICT databases hold for the words.

#include "Core/Foundation/Text.h"
#include "Core/Panel/WordDefinition.h"
#include "Platform/Linux/InstalledData.h"
#include "probe/Probe.h"

#include <cstdio>
#include <string>

namespace tekstush {
namespace TEKSTUSH_PROBE_FILE {

// Looks up one headword or phrase in the installed dictionaries and prints the parsed entry:
// headword and grammar, then numbered senses, then titled sections. The exit status tells a
// missing argument (2) from a word that is not found (1).
int run(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fprintf(stderr, "usage: define WORD...\n");
        return 2;
    }
    std::string text;
    // Joins the arguments with single spaces, so ice cream as two arguments looks up the same text
    // as one quoted "ice cream".
    for (const auto& arg : args) text += (text.empty() ? "" : " ") + arg;
    auto entry = WordDefinition::installed(dictdDatabases).lookUp(utf16(text));
    if (!entry) {
        std::printf("not found\n");
        return 1;
    }
    std::printf("headword: %s\ngrammar: %s\n", utf8(entry->headword).c_str(), utf8(entry->grammar).c_str());
    // Senses are stored from 0 and numbered from 1.
    for (std::size_t i = 0; i < entry->senses.size(); ++i)
        std::printf("%zu. %s\n", i + 1, utf8(entry->senses[i]).c_str());
    for (const auto& section : entry->sections)
        std::printf("%s: %s\n", utf8(section.title).c_str(), utf8(section.text).c_str());
    return 0;
}

const probe::Registration registration{"define", "WORD...", "the article of the installed dictionaries, parsed", run};

}  // namespace TEKSTUSH_PROBE_FILE
}  // namespace tekstush
