// tekstush-probe ax-focus [PID]: what the accessibility bus tells of the focused text field (of the
// focused application, or of a process): its element, role, selection, caret and frame.

#include "Core/Foundation/Text.h"
#include "Core/System/AX.h"
#include "probe/Probe.h"

#ifdef TEKSTUSH_HAVE_LINUX_LAYER
#include "Platform/Linux/AtSpiAccessibility.h"
#endif

#include <fmt/format.h>

#include <charconv>

namespace TEKSTUSH_PROBE_FILE {

using namespace tekstush;

// Reports the state of one focused element, read through the accessibility layer and printed one
// property to a line. The process id comes from the first argument or, without one, from the
// focused application; the element found for it is then passed to each query. Queries may have no
// answer, and the two small formatters turn such a gap into "none", so a missing property does not
// stop the report. The exit status is 2 for an argument that does not parse, 1 when no application
// or element is found or the Linux layer is not built in, and 0 otherwise.
std::string rect(const std::optional<Rect>& r) {
    return r ? fmt::format("x {} y {} w {} h {}", r->x, r->y, r->width, r->height) : "none";
}

template <class T>
std::string orNone(const std::optional<T>& v) {
    // Tests presence, not value: a present false prints "false", and only an empty optional prints
    // "none".
    return v ? fmt::format("{}", *v) : "none";
}

int run(const std::vector<std::string>& args) {
#ifdef TEKSTUSH_HAVE_LINUX_LAYER
    AtSpiAccessibility ax(std::make_shared<ManualQueue>());
    std::optional<std::int32_t> pid;
    if (!args.empty()) {
        std::int32_t n = 0;
        if (std::from_chars(args[0].data(), args[0].data() + args[0].size(), n).ec != std::errc()) {
            fmt::print(stderr, "not a process id: {}\n", args[0]);
            return 2;
        }
        pid = n;
    } else {
        pid = ax.focusedApplicationPID(Accessibility::defaultTimeout);
    }
    // Only the lookup of the focused application can leave this empty, since an argument that
    // fails to parse has already returned.
    if (!pid) {
        fmt::print(stderr, "no focused application on the accessibility bus\n");
        return 1;
    }
    const auto element = AX::focusedElement(ax, *pid);
    fmt::print("process      {}\n", *pid);
    if (!element) {
        fmt::print("element      none\n");
        return 1;
    }
    const auto range = ax.selectedRange(*element);
    fmt::print("element      {} {}\n", element->service, element->path);
    fmt::print("password     {}\n", orNone(ax.isSecureText(*element)));
    fmt::print("editable     {}\n", orNone(ax.isEditable(*element)));
    fmt::print("characters   {}\n", orNone(ax.characterCount(*element)));
    // Start and length, not start and end: location 5 with length 3 prints "5 +3".
    fmt::print("selection    {}\n", range ? fmt::format("{} +{}", range->location, range->length) : "none");
    // Comparing the optional itself with true leaves the text out only when the element answers
    // that it is a password field; false and no answer both let it print.
    if (auto text = ax.selectedText(*element); text && ax.isSecureText(*element) != true)
        fmt::print("selected     \"{}\"\n", utf8(*text));
    fmt::print("caret        {}\n", rect(AX::caretBounds(ax, *element)));
    fmt::print("frame        {}\n", rect(ax.frame(*element)));
    return 0;
#else
    (void)args;
    fmt::print(stderr, "built without the Linux layer\n");
    return 1;
#endif
}

const tekstush::probe::Registration registration{"ax-focus", "[PID]",
                                                 "the focused text field as the accessibility bus reads it", run};

}  // namespace TEKSTUSH_PROBE_FILE
