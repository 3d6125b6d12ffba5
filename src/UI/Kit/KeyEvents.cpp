/*
 * Translates Qt's modifier flags and key values into the stored modifier bits and numeric key
 * codes. The functions keep no state: the event overload of `hotKeyModifiers` refines the flag
 * overload, `heldModifiers` corrects an event's flags with `modifierOfKey`, and `keyCodeOfQtKey`
 * is a separate lookup.
 */
#include "UI/Kit/KeyEvents.h"

namespace tekstush {

HotKeyModifiers hotKeyModifiers(Qt::KeyboardModifiers modifiers) {
    HotKeyModifiers out;
    if (modifiers & Qt::ControlModifier) out.rawValue |= HotKeyModifiers::ctrl;
    if (modifiers & Qt::MetaModifier) out.rawValue |= HotKeyModifiers::super;
    if (modifiers & Qt::AltModifier) out.rawValue |= HotKeyModifiers::alt;
    if (modifiers & Qt::ShiftModifier) out.rawValue |= HotKeyModifiers::shift;
    return out;
}

HotKeyModifiers hotKeyModifiers(const QKeyEvent& event) {
    HotKeyModifiers out = hotKeyModifiers(event.modifiers());
    // Backtab already means Shift, so the bit is set even when the event's flags lack it; if they
    // have it, the OR changes nothing.
    if (event.key() == Qt::Key_Backtab) out.rawValue |= HotKeyModifiers::shift;
    return out;
}

Qt::KeyboardModifier modifierOfKey(int key, bool altGrIsAlt) {
    switch (key) {
        case Qt::Key_Shift:
            return Qt::ShiftModifier;
        case Qt::Key_Control:
            return Qt::ControlModifier;
        case Qt::Key_Alt:
            return Qt::AltModifier;
        case Qt::Key_AltGr:
            return altGrIsAlt ? Qt::AltModifier : Qt::NoModifier;
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
            return Qt::MetaModifier;
        default:
            return Qt::NoModifier;
    }
}

Qt::KeyboardModifiers heldModifiers(const QKeyEvent& event, bool altGrIsAlt) {
    Qt::KeyboardModifiers held = event.modifiers();
    // With Shift held, pressing Ctrl turns Shift into Shift+Ctrl, and releasing it turns
    // Shift+Ctrl back into Shift. An event type other than KeyPress is treated as a release.
    if (const Qt::KeyboardModifier own = modifierOfKey(event.key(), altGrIsAlt); own != Qt::NoModifier)
        held = event.type() == QEvent::KeyPress ? (held | own) : (held & ~Qt::KeyboardModifiers(own));
    return held;
}

std::optional<std::uint16_t> keyCodeOfQtKey(int key) {
    switch (key) {
        case Qt::Key_Return:
            return 36;
        case Qt::Key_Enter:
            return 76;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return 48;
        case Qt::Key_Backspace:
            return 51;
        case Qt::Key_Escape:
            return 53;
        case Qt::Key_Delete:
            return 117;
        case Qt::Key_PageUp:
            return 116;
        case Qt::Key_PageDown:
            return 121;
        case Qt::Key_Up:
            return 126;
        case Qt::Key_Down:
            return 125;
        default:
            break;
    }
    // Qt numbers the digit keys consecutively, so Key_3 reads index 2. Key_0 lies outside the
    // range and gets no code.
    if (key >= Qt::Key_1 && key <= Qt::Key_9)
        return static_cast<std::uint16_t>(HotKey::digitKeyCodes[static_cast<std::size_t>(key - Qt::Key_1)]);
    return std::nullopt;
}

}  // namespace tekstush
