#include "Core/Panel/Control/RichClipboardCapture.h"

#include "Core/Foundation/Log.h"
#include "Core/System/KeyboardSimulator.h"

#include <chrono>
#include <thread>

namespace tekstush {
namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr auto poll = std::chrono::milliseconds(10);

RichClipboard read(Pasteboard& pasteboard, std::optional<std::u16string> plain) {
    return {std::move(plain), pasteboard.data(PasteboardTypes::rtf), std::nullopt,
            pasteboard.data(PasteboardTypes::html)};
}

}  // namespace

std::optional<RichClipboard> RichClipboardCapture::copySelection(std::uint16_t copyKeyCode) const {
    if (primary && !primary->types().empty()) return read(*primary, primary->string());
    if (!clipboard || !service || !keys) return std::nullopt;
    // Ctrl+C interrupts the program running in a terminal.
    if (frontmostIsTerminal && frontmostIsTerminal()) return std::nullopt;

    service->beginSuppression();
    const PasteboardSnapshot saved = service->snapshot();
    const std::int64_t before = service->changeCount();
    keys->post(KeyboardSimulator::commandKeyPress(copyKeyCode));

    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(250);
    while (service->changeCount() == before && SteadyClock::now() < deadline) std::this_thread::sleep_for(poll);
    if (service->changeCount() == before) {
        Log::popup.debug("Formatting: pasteboard did not change after Ctrl+C");
        service->endSuppression(service->changeCount());
        return std::nullopt;
    }

    std::optional<std::u16string> plain;
    while (SteadyClock::now() < deadline + std::chrono::milliseconds(100)) {
        plain = clipboard->string();
        if (plain) break;
        std::this_thread::sleep_for(poll);
    }
    RichClipboard result = read(*clipboard, std::move(plain));
    service->restore(saved);
    service->endSuppression(service->changeCount());
    return result;
}

}  // namespace tekstush
