#include "machine/keys/pc_keys.h"

#include <array>

namespace velmic {

namespace {

constexpr PcKey key(std::string_view code, uint16_t usage, uint8_t scan, bool extended = false) {
  return {code, usage, scan, extended};
}

// Shift, Ctrl, Alt, the lock keys and the Windows keys are keys too (the
// BIOS table gives them no keystroke).
constexpr std::array PC_KEYS{
    key("Escape", 41, 0x01),
    key("Digit1", 30, 0x02), key("Digit2", 31, 0x03), key("Digit3", 32, 0x04), key("Digit4", 33, 0x05),
    key("Digit5", 34, 0x06), key("Digit6", 35, 0x07), key("Digit7", 36, 0x08), key("Digit8", 37, 0x09),
    key("Digit9", 38, 0x0A), key("Digit0", 39, 0x0B),
    key("Minus", 45, 0x0C), key("Equal", 46, 0x0D), key("Backspace", 42, 0x0E), key("Tab", 43, 0x0F),
    key("KeyQ", 20, 0x10), key("KeyW", 26, 0x11), key("KeyE", 8, 0x12), key("KeyR", 21, 0x13),
    key("KeyT", 23, 0x14), key("KeyY", 28, 0x15), key("KeyU", 24, 0x16), key("KeyI", 12, 0x17),
    key("KeyO", 18, 0x18), key("KeyP", 19, 0x19), key("BracketLeft", 47, 0x1A), key("BracketRight", 48, 0x1B),
    key("Enter", 40, 0x1C),
    key("KeyA", 4, 0x1E), key("KeyS", 22, 0x1F), key("KeyD", 7, 0x20), key("KeyF", 9, 0x21),
    key("KeyG", 10, 0x22), key("KeyH", 11, 0x23), key("KeyJ", 13, 0x24), key("KeyK", 14, 0x25),
    key("KeyL", 15, 0x26), key("Semicolon", 51, 0x27), key("Quote", 52, 0x28), key("Backquote", 53, 0x29),
    key("Backslash", 49, 0x2B),  // the browser's name for the ISO keyboard's # key too
    key("", 50, 0x2B),           // that key, as USB names it
    key("KeyZ", 29, 0x2C), key("KeyX", 27, 0x2D), key("KeyC", 6, 0x2E), key("KeyV", 25, 0x2F),
    key("KeyB", 5, 0x30), key("KeyN", 17, 0x31), key("KeyM", 16, 0x32), key("Comma", 54, 0x33),
    key("Period", 55, 0x34), key("Slash", 56, 0x35),
    key("NumpadMultiply", 85, 0x37), key("Space", 44, 0x39),
    key("F1", 58, 0x3B), key("F2", 59, 0x3C), key("F3", 60, 0x3D), key("F4", 61, 0x3E), key("F5", 62, 0x3F),
    key("F6", 63, 0x40), key("F7", 64, 0x41), key("F8", 65, 0x42), key("F9", 66, 0x43), key("F10", 67, 0x44),
    key("Numpad7", 95, 0x47), key("Numpad8", 96, 0x48), key("Numpad9", 97, 0x49), key("NumpadSubtract", 86, 0x4A),
    key("Numpad4", 92, 0x4B), key("Numpad5", 93, 0x4C), key("Numpad6", 94, 0x4D), key("NumpadAdd", 87, 0x4E),
    key("Numpad1", 89, 0x4F), key("Numpad2", 90, 0x50), key("Numpad3", 91, 0x51), key("Numpad0", 98, 0x52),
    key("NumpadDecimal", 99, 0x53),
    key("IntlBackslash", 100, 0x56), key("F11", 68, 0x57), key("F12", 69, 0x58),
    key("IntlRo", 135, 0x73), key("KanaMode", 136, 0x70), key("IntlYen", 137, 0x7D),
    key("Convert", 138, 0x79), key("NonConvert", 139, 0x7B),
    // The grey keys of the enhanced keyboard, sent with E0h.
    key("NumpadEnter", 88, 0x1C, true), key("NumpadDivide", 84, 0x35, true), key("PrintScreen", 70, 0x37, true),
    key("Home", 74, 0x47, true), key("ArrowUp", 82, 0x48, true), key("PageUp", 75, 0x49, true),
    key("ArrowLeft", 80, 0x4B, true), key("ArrowRight", 79, 0x4D, true), key("End", 77, 0x4F, true),
    key("ArrowDown", 81, 0x50, true), key("PageDown", 78, 0x51, true), key("Insert", 73, 0x52, true),
    key("Delete", 76, 0x53, true), key("ContextMenu", 101, 0x5D, true),
    key("Pause", 72, 0x45, true),
    key("ShiftLeft", 225, 0x2A), key("ShiftRight", 229, 0x36),
    key("ControlLeft", 224, 0x1D), key("ControlRight", 228, 0x1D, true),
    key("AltLeft", 226, 0x38), key("AltRight", 230, 0x38, true),
    key("", 257, 0x38, true),  // SDL's "mode" key: AltGr on some layouts
    key("MetaLeft", 227, 0x5B, true), key("MetaRight", 231, 0x5C, true),
    key("OSLeft", 227, 0x5B, true), key("OSRight", 231, 0x5C, true),  // older browsers' names
    key("CapsLock", 57, 0x3A), key("NumLock", 83, 0x45), key("ScrollLock", 71, 0x46),
};

KeyPress held_with(const PcKey* key, bool shift, bool ctrl, bool alt) {
  if (key == nullptr) return KeyPress{0x00, false, shift, ctrl, alt};
  return KeyPress{key->scan, key->extended, shift, ctrl, alt};
}

}  // namespace

std::span<const PcKey> pc_keys() { return PC_KEYS; }

KeyPress press_of_usage(uint16_t usage, bool shift, bool ctrl, bool alt) {
  for (const PcKey& k : PC_KEYS)
    if (k.usage == usage) return held_with(&k, shift, ctrl, alt);
  return held_with(nullptr, shift, ctrl, alt);
}

std::optional<KeyPress> press_of_dom_code(std::string_view code, bool shift, bool ctrl, bool alt) {
  if (code == "Fn" || code == "FnLock") return std::nullopt;
  for (const PcKey& k : PC_KEYS)
    if (!k.code.empty() && k.code == code) return held_with(&k, shift, ctrl, alt);
  return held_with(nullptr, shift, ctrl, alt);
}

}  // namespace velmic
