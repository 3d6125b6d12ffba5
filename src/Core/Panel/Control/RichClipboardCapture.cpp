/*
 * Tries two sources in turn for the plain, RTF and HTML forms of the selection: the primary
 * selection as it stands, then the clipboard after a simulated copy. The second path is a fixed
 * sequence: begin suppression, take a snapshot, post the key, wait for the change count to move,
 * read, restore. Once suppression has begun, each return ends it with the current change count.
 */
#include "Core/Panel/Control/RichClipboardCapture.h"

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"
#include "Core/System/KeyboardSimulator.h"

#include <chrono>
#include <thread>

namespace tekstush {
namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr auto poll = std::chrono::milliseconds(10);
// The user waits for the formatting: an owner slower than this gives none.
constexpr double readSeconds = 0.5;
constexpr std::size_t maximumBytes = 16u << 20;

std::optional<std::string> dataOf(PasteboardReading& reading, const char* type) {
    auto value = reading.data(type, maximumBytes);
    if (value.status != PasteboardData::Status::ok) return std::nullopt;
    return std::move(value.bytes);
}

std::optional<std::u16string> plainOf(PasteboardReading& reading) {
    const auto bytes = dataOf(reading, PasteboardTypes::plainText);
    if (!bytes) return std::nullopt;
    return utf16(*bytes);
}

RichClipboard read(PasteboardReading& reading, std::optional<std::u16string> plain) {
    return {std::move(plain), dataOf(reading, PasteboardTypes::rtf), std::nullopt,
            dataOf(reading, PasteboardTypes::html)};
}

}  // namespace

std::optional<RichClipboard> RichClipboardCapture::copySelection(std::uint16_t copyKeyCode) const {
    if (primary) {
        const auto reading = primary->read(allowanceFor(readSeconds));
        // One advertised type settles on this source, even if the reads below then give no data.
        if (!reading->types().empty()) {
            auto plain = plainOf(*reading);
            return read(*reading, std::move(plain));
        }
    }
    if (!clipboard || !service || !keys) return std::nullopt;
    // Ctrl+C interrupts the program running in a terminal.
    if (frontmostIsTerminal && frontmostIsTerminal()) return std::nullopt;

    service->beginSuppression();
    // A clipboard that cannot be put back is not taken for the copy.
    const auto saved = service->snapshot(PasteboardService::snapshotSeconds);
    if (!saved) {
        service->endSuppression(service->changeCount());
        return std::nullopt;
    }
    // Taken before the key is posted, so that a copy which completes at once still shows as a
    // change.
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
    // The count can move before the text can be read, so the plain text is requested again until
    // it arrives or 350 ms have passed since the key press. The time is checked between reads, not
    // during one.
    while (SteadyClock::now() < deadline + std::chrono::milliseconds(100)) {
        plain = plainOf(*clipboard->read(allowanceFor(readSeconds)));
        if (plain) break;
        std::this_thread::sleep_for(poll);
    }
    RichClipboard result = read(*clipboard->read(allowanceFor(readSeconds)), std::move(plain));
    // The restore itself changes the clipboard, so it runs under suppression and the final count
    // is read after it.
    service->restore(*saved);
    service->endSuppression(service->changeCount());
    return result;
}

}  // namespace tekstush
