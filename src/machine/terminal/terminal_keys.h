// What a terminal sends for key presses, as the PC keys they stand for.
//
// The terminal is in raw mode with the cursor keys and the keypad in
// application mode, so the arrows come as ESC O A..D and the keypad as
// ESC O p..y, k (+), m (-) and so on; xterm's modifier forms (ESC [ 1 ; 5 D
// is Ctrl+Left) carry Shift, Alt and Ctrl. Letters and digits are read as on
// a US keyboard, control bytes as Ctrl with their letter. A lone Esc cannot
// be told from the start of a sequence until a moment has passed without
// more bytes: expire() decides it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/keys/bios_keys.h"

namespace velmic {

class TerminalKeys {
 public:
  // How long an Esc waits for the rest of a sequence.
  static constexpr int64_t ESC_TIMEOUT_NS = 40'000'000;
  // The longest sequence that is a key; anything longer is noise.
  static constexpr size_t LONGEST_SEQUENCE = 32;

  // Bytes read at `now_ns`; every press they complete is appended to `out`.
  void feed(std::string_view bytes, int64_t now_ns, std::vector<KeyPress>& out);
  // At `now_ns`: an Esc that has waited ESC_TIMEOUT_NS for its sequence in
  // vain is a press of Esc (and what followed it, keys of their own).
  void expire(int64_t now_ns, std::vector<KeyPress>& out);
  bool waiting() const { return !pending_.empty(); }
  // The bytes held for a sequence not yet complete: the last ones fed.
  std::string_view pending() const { return pending_; }

 private:
  void decode(bool complete, std::vector<KeyPress>& out);

  std::string pending_;            // bytes of a sequence not yet complete
  std::vector<int64_t> arrived_;  // when each of them came
};

}  // namespace velmic
