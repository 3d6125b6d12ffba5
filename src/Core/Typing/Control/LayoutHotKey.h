#pragma once
// The layout conversion hot key: it converts the word just typed, or else the selected text, into the
// other keyboard layout, and converts back when pressed again. Main thread; the retype waits on the probe
// queue for the hot key to be let go.

#include "Core/LayoutSwitch/LayoutCorrector.h"
#include "Core/Typing/Control/TypingSession.h"

#include <functional>
#include <optional>
#include <string>

namespace tekstush {

class LayoutHotKey {
public:
    // The longest converted selection that a second press retypes back, in UTF-16 units.
    static constexpr std::size_t maximumRetypedSelection = 200;

    explicit LayoutHotKey(TypingSession& session) : s_(session) {}

    void convert();

private:
    void revert(const TypingSession::RecordedConversion& recorded);
    // `onceOut`: said once its keys went out.
    void retype(const LayoutConversion& conversion, std::function<void()> onceOut = {});
    void selectLayout(const LayoutConversion& conversion);
    void convertSelection();
    void replaceSelection(const std::optional<std::u16string>& text);

    TypingSession& s_;
};

}  // namespace tekstush
