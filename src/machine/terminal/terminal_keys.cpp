#include "machine/terminal/terminal_keys.h"

#include <cstring>
#include <optional>

namespace velmic {

namespace {

constexpr char ESC = '\x1b';
constexpr size_t LONGEST_SEQUENCE = TerminalKeys::LONGEST_SEQUENCE;

// Set-1 codes of the PC keys named here.
enum Scan : uint8_t {
  S_ESC = 0x01, S_MINUS = 0x0C, S_EQUALS = 0x0D, S_BACKSPACE = 0x0E, S_TAB = 0x0F, S_ENTER = 0x1C,
  S_SPACE = 0x39, S_F1 = 0x3B, S_F5 = 0x3F, S_F6 = 0x40, S_F11 = 0x57, S_F12 = 0x58,
  S_HOME = 0x47, S_UP = 0x48, S_PGUP = 0x49, S_KP_MINUS = 0x4A, S_LEFT = 0x4B, S_KP5 = 0x4C, S_RIGHT = 0x4D,
  S_KP_PLUS = 0x4E, S_END = 0x4F, S_DOWN = 0x50, S_PGDN = 0x51, S_INSERT = 0x52, S_DELETE = 0x53,
  S_KP_STAR = 0x37, S_SLASH = 0x35, S_BACKSLASH = 0x2B,
};

// A key of the US layout and whether Shift makes its character.
struct CharKey {
  uint8_t scan;
  bool shift;
};

std::optional<CharKey> printable_key(unsigned char c) {
  static const char* const ROWS[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static const uint8_t ROW_START[] = {0x10, 0x1E, 0x2C};
  const unsigned char lower = (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
  for (int r = 0; r < 3; ++r)
    if (const char* at = std::strchr(ROWS[r], lower); at && lower != '\0')
      return CharKey{static_cast<uint8_t>(ROW_START[r] + (at - ROWS[r])), lower != c};
  // The other keys: unshifted character, shifted character, scan code.
  static const struct {
    char plain, shifted;
    uint8_t scan;
  } OTHERS[] = {
      {'1', '!', 0x02}, {'2', '@', 0x03}, {'3', '#', 0x04}, {'4', '$', 0x05}, {'5', '%', 0x06},
      {'6', '^', 0x07}, {'7', '&', 0x08}, {'8', '*', 0x09}, {'9', '(', 0x0A}, {'0', ')', 0x0B},
      {'-', '_', S_MINUS}, {'=', '+', S_EQUALS}, {'[', '{', 0x1A}, {']', '}', 0x1B}, {';', ':', 0x27},
      {'\'', '"', 0x28}, {'`', '~', 0x29}, {'\\', '|', S_BACKSLASH}, {',', '<', 0x33}, {'.', '>', 0x34},
      {'/', '?', S_SLASH}, {' ', ' ', S_SPACE},
  };
  for (const auto& k : OTHERS) {
    if (c == static_cast<unsigned char>(k.plain)) return CharKey{k.scan, false};
    if (c == static_cast<unsigned char>(k.shifted)) return CharKey{k.scan, true};
  }
  return std::nullopt;
}

// A byte typed by itself: a character, or a control byte as Ctrl with the key
// that makes it.
KeyPress byte_key(unsigned char c) {
  switch (c) {
    case '\r': return {S_ENTER};
    case '\t': return {S_TAB};
    case 0x7F: return {S_BACKSPACE};
    case ESC: return {S_ESC};
    case 0x00: return {0x03, false, false, true};         // Ctrl+2 (Ctrl+@)
    case 0x1C: return {S_BACKSLASH, false, false, true};  // Ctrl+backslash
    case 0x1D: return {0x1B, false, false, true};         // Ctrl+]
    case 0x1E: return {0x07, false, false, true};         // Ctrl+6 (Ctrl+^)
    case 0x1F: return {S_MINUS, false, false, true};      // Ctrl+- (Ctrl+_)
    default: break;
  }
  if (c < 0x20) {  // Ctrl+A .. Ctrl+Z
    const auto letter = printable_key(static_cast<unsigned char>('a' + c - 1));
    return {letter->scan, false, false, true};
  }
  if (const auto key = printable_key(c)) return {key->scan, false, key->shift};
  return {};  // a character the PC keyboard has no key for
}

// xterm's modifier parameter: 1 + Shift (1) + Alt (2) + Ctrl (4) + Meta (8).
void add_modifiers(KeyPress& press, int parameter) {
  if (parameter < 2) return;
  const int bits = parameter - 1;
  press.shift = press.shift || (bits & 1);
  press.alt = press.alt || (bits & 2) || (bits & 8);
  press.ctrl = press.ctrl || (bits & 4);
}

// The numbers of a CSI sequence's parameters, "1;5" -> {1, 5}; empty ones 0.
std::vector<int> parameters(std::string_view text) {
  std::vector<int> numbers{0};
  for (const char c : text) {
    if (c == ';' || c == ':') numbers.push_back(0);
    else if (c >= '0' && c <= '9' && numbers.back() < 100000) numbers.back() = numbers.back() * 10 + (c - '0');
  }
  return numbers;
}

// The key of a final letter shared by CSI and SS3: arrows, Home, End, F1..F4.
std::optional<KeyPress> cursor_key(char final) {
  switch (final) {
    case 'A': return KeyPress{S_UP, true};
    case 'B': return KeyPress{S_DOWN, true};
    case 'C': return KeyPress{S_RIGHT, true};
    case 'D': return KeyPress{S_LEFT, true};
    case 'H': return KeyPress{S_HOME, true};
    case 'F': return KeyPress{S_END, true};
    case 'E': return KeyPress{S_KP5};  // the keypad's centre, "begin"
    case 'P': case 'Q': case 'R': case 'S': return KeyPress{static_cast<uint8_t>(S_F1 + (final - 'P'))};
    default: return std::nullopt;
  }
}

// ESC O x in application keypad mode: the keypad's own keys.
std::optional<KeyPress> keypad_key(char final) {
  static const uint8_t DIGITS[] = {S_INSERT, S_END, S_DOWN, S_PGDN, S_LEFT, S_KP5, S_RIGHT, S_HOME, S_UP, S_PGUP};
  if (final >= 'p' && final <= 'y') return KeyPress{DIGITS[final - 'p']};
  switch (final) {
    case 'k': return KeyPress{S_KP_PLUS};
    case 'm': return KeyPress{S_KP_MINUS};
    case 'j': return KeyPress{S_KP_STAR};
    case 'o': return KeyPress{S_SLASH, true};
    case 'M': return KeyPress{S_ENTER, true};
    case 'n': return KeyPress{S_DELETE};  // the keypad's point
    default: return std::nullopt;
  }
}

// ESC [ n ~: the editing keys and F5..F12.
std::optional<KeyPress> tilde_key(int n) {
  switch (n) {
    case 1: case 7: return KeyPress{S_HOME, true};
    case 2: return KeyPress{S_INSERT, true};
    case 3: return KeyPress{S_DELETE, true};
    case 4: case 8: return KeyPress{S_END, true};
    case 5: return KeyPress{S_PGUP, true};
    case 6: return KeyPress{S_PGDN, true};
    case 11: case 12: case 13: case 14: case 15: return KeyPress{static_cast<uint8_t>(S_F1 + (n - 11))};
    case 17: case 18: case 19: case 20: case 21: return KeyPress{static_cast<uint8_t>(S_F6 + (n - 17))};
    case 23: return KeyPress{S_F11};
    case 24: return KeyPress{S_F12};
    default: return std::nullopt;
  }
}

// A key given by its character code (CSI u, xterm's CSI 27 ; m ; c ~).
// Null for the codes of Shift, Ctrl, Alt and the other modifier keys alone,
// which the BIOS buffers nothing for.
std::optional<KeyPress> code_key(int code) {
  constexpr int FIRST_MODIFIER_KEY = 57441, LAST_MODIFIER_KEY = 57454;  // left Shift .. ISO level 5 shift
  if (code >= FIRST_MODIFIER_KEY && code <= LAST_MODIFIER_KEY) return std::nullopt;
  if (code == 13) return KeyPress{S_ENTER};
  if (code == 9) return KeyPress{S_TAB};
  if (code == 27) return KeyPress{S_ESC};
  if (code == 127 || code == 8) return KeyPress{S_BACKSPACE};
  if (code > 0x20 && code < 0x7F) return byte_key(static_cast<unsigned char>(code));
  if (code == 0x20) return KeyPress{S_SPACE};
  return KeyPress{};
}

struct Decoded {
  size_t length = 0;              // bytes taken; 0 when more are needed
  std::optional<KeyPress> press;  // none for a sequence that is no key press
};

// A sequence ends in a byte 40h..7Eh. Any other byte where that should be
// (an Esc above all: the start of the next sequence) breaks it off: the
// Esc is a key of its own, and so is each byte after it.
bool is_final(char c) { return c >= 0x40 && c <= 0x7E; }
constexpr Decoded BROKEN_OFF{1, KeyPress{S_ESC}};

// CSI: ESC [ parameters (0x30..0x3F), intermediates (0x20..0x2F), final.
Decoded decode_csi(std::string_view s) {
  size_t end = 2;
  while (end < s.size() && end < LONGEST_SEQUENCE && static_cast<unsigned char>(s[end]) >= 0x20 &&
         static_cast<unsigned char>(s[end]) < 0x40)
    ++end;
  if (end == LONGEST_SEQUENCE) return BROKEN_OFF;  // however it is read: in one piece or in many
  if (end == s.size()) return {};
  const char final = s[end];
  if (!is_final(final)) return BROKEN_OFF;
  const std::vector<int> p = parameters(s.substr(2, end - 2));
  const int modifiers = p.size() > 1 ? p[1] : 0;
  std::optional<KeyPress> press;
  if (final == '~' && p[0] == 27 && p.size() > 2) press = code_key(p[2]);
  else if (final == '~') press = tilde_key(p[0]).value_or(KeyPress{});
  else if (final == 'u') press = code_key(p[0]);
  else if (final == 'Z') press = KeyPress{S_TAB, false, true};
  else press = cursor_key(final).value_or(KeyPress{});
  if (press) add_modifiers(*press, modifiers);
  return {end + 1, press};
}

// SS3: ESC O, a modifier digit or none (some terminals), the final.
Decoded decode_ss3(std::string_view s) {
  size_t end = 2;
  while (end < s.size() && end < LONGEST_SEQUENCE && s[end] >= '0' && s[end] <= '9') ++end;
  if (end == LONGEST_SEQUENCE) return BROKEN_OFF;
  if (end == s.size()) return {};
  const char final = s[end];
  if (!is_final(final)) return BROKEN_OFF;
  KeyPress press = cursor_key(final).value_or(keypad_key(final).value_or(KeyPress{}));
  if (end > 2) add_modifiers(press, s[end - 1] - '0');
  return {end + 1, press};
}

// The UTF-8 length its lead byte announces.
size_t utf8_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

Decoded decode_one(std::string_view s, bool complete);

// ESC and what follows: a CSI or SS3 sequence, or Alt with a key.
Decoded decode_escape(std::string_view s, bool complete) {
  if (s.size() == 1) return complete ? Decoded{1, KeyPress{S_ESC}} : Decoded{};
  Decoded d;
  if (s[1] == '[') d = decode_csi(s);
  else if (s[1] == 'O') d = decode_ss3(s);
  else if (s[1] != ESC) {
    d = decode_one(s.substr(1), complete);
    if (d.length > 0) ++d.length;
    if (d.press) d.press->alt = true;
  }
  if (d.length == 0 && (complete || s.size() >= LONGEST_SEQUENCE))
    return {1, KeyPress{S_ESC}};  // what came after the Esc is keys of its own
  return d;
}

Decoded decode_one(std::string_view s, bool complete) {
  const auto lead = static_cast<unsigned char>(s[0]);
  if (lead == ESC) return decode_escape(s, complete);
  if (lead < 0x80) return {1, byte_key(lead)};
  // A character the PC keyboard lacks: its lead and the continuation bytes
  // that follow, up to the length the lead announces. Any other byte ends
  // a broken one and is a key of its own (an Esc above all).
  const size_t length = utf8_length(lead);
  size_t taken = 1;
  while (taken < length && taken < s.size() && (static_cast<unsigned char>(s[taken]) & 0xC0) == 0x80) ++taken;
  if (taken < length && taken == s.size() && !complete) return {};
  return {taken, KeyPress{}};
}

}  // namespace

void TerminalKeys::feed(std::string_view bytes, int64_t now_ns, std::vector<KeyPress>& out) {
  pending_.append(bytes);
  arrived_.insert(arrived_.end(), bytes.size(), now_ns);
  decode(false, out);
}

void TerminalKeys::expire(int64_t now_ns, std::vector<KeyPress>& out) {
  if (!pending_.empty() && now_ns - arrived_.front() >= ESC_TIMEOUT_NS) decode(true, out);
}

void TerminalKeys::decode(bool complete, std::vector<KeyPress>& out) {
  size_t at = 0;
  while (at < pending_.size()) {
    const Decoded d = decode_one(std::string_view(pending_).substr(at), complete);
    if (d.length == 0) break;
    if (d.press) out.push_back(*d.press);
    at += d.length;
  }
  pending_.erase(0, at);
  arrived_.erase(arrived_.begin(), arrived_.begin() + static_cast<ptrdiff_t>(at));
}

}  // namespace velmic
