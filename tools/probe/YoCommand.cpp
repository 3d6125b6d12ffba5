// yo [--homographs]: reads text on standard input and prints it with the ё of the certain words restored;
// --homographs also lists, on standard error, the ambiguous words left as they are, with their contexts.

#include "probe/Probe.h"

#include "Core/Autocorrect/YoRestoration.h"
#include "Core/Foundation/Text.h"

#include <cstdio>
#include <iostream>
#include <iterator>

namespace tekstush {
namespace TEKSTUSH_PROBE_FILE {

int run(const std::vector<std::string>& args) {
    const bool listHomographs = !args.empty() && args[0] == "--homographs";
    if (!args.empty() && !listHomographs) {
        std::fprintf(stderr, "usage: tekstush-probe yo [--homographs] < TEXT\n");
        return 2;
    }
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    const YoRestoration::Prepared prepared = YoRestoration::prepare(utf16(input));
    std::fputs(utf8(prepared.text).c_str(), stdout);
    if (listHomographs)
        for (const auto& h : prepared.homographs)
            std::fprintf(stderr, "%s/%s\t[%s]\t[%s]\n", utf8(h.plain).c_str(), utf8(h.yo).c_str(), utf8(h.left).c_str(),
                         utf8(h.right).c_str());
    return 0;
}

const probe::Registration registration{"yo", "[--homographs] < TEXT",
                                       "restores the certain ё in the text on standard input", run};

}  // namespace TEKSTUSH_PROBE_FILE
}  // namespace tekstush
