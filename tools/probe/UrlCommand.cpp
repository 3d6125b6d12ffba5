// url: the web addresses of the panel's actions and the link rule.
#include "Core/Foundation/Text.h"
#include "Core/Text/TextActionURLBuilder.h"
#include "probe/Probe.h"

#include <cstdio>

namespace TEKSTUSH_PROBE_FILE {

using namespace tekstush;

// Exit status is 0 for a printed address, 1 when the builder returns nothing and 2 for wrong
// usage.
int url(const std::vector<std::string>& args) {
    const auto usage = [] {
        std::fprintf(stderr,
                     "usage: tekstush-probe url search TEXT [TEMPLATE]\n"
                     "       tekstush-probe url custom TEMPLATE TEXT\n"
                     "       tekstush-probe url translate TEXT [LANGUAGE]\n"
                     "       tekstush-probe url detect TEXT\n");
        return 2;
    };
    // The mode and one operand are required by every mode, so args[0] and args[1] exist from here
    // on.
    if (args.size() < 2) return usage();
    const std::string& mode = args[0];
    const std::u16string first = utf16(args[1]);
    // A missing third argument becomes an empty string, which search and translate pass on as it
    // is; custom checks the argument count instead. With "custom T" the size is 2, the size > 2
    // test fails and the chain ends in the usage text. Custom also takes its template first, while
    // search takes the text first.
    const std::u16string second = args.size() > 2 ? utf16(args[2]) : std::u16string();
    std::optional<std::string> result;
    if (mode == "search")
        result = TextActionURLBuilder::searchURL(first, second);
    else if (mode == "custom" && args.size() > 2)
        result = TextActionURLBuilder::customURL(first, second);
    else if (mode == "translate")
        result = TextActionURLBuilder::translateURL(first, second);
    else if (mode == "detect")
        result = TextActionURLBuilder::detectURL(first);
    else
        return usage();
    std::printf("%s\n", result ? result->c_str() : "none");
    return result ? 0 : 1;
}

const probe::Registration registration{"url", "search|custom|translate|detect ARGS...",
                                       "web search, user-command and translator addresses; link detection", url};

}  // namespace TEKSTUSH_PROBE_FILE
