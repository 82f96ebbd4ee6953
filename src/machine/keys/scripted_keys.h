// Keys to type, as FRAME:SCANCODE entries: the list of --keys, the file of
// --keys @FILE, and the text of a key file as --save-keys writes it.
//
// A key file holds one entry a line: the frame during which the key is
// typed (from 1, never decreasing) and its BIOS scan code in two hex digits,
// e.g. "12:4B". Blank lines are skipped, and "#" starts a comment that runs
// to the end of its line. A saved session opens with a comment naming the
// program; a run ended from outside (a break signal, the close button, a
// hang-up) is saved as Esc ahead of the keys of its last frame, so that the
// replay ends there too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmic {

// One keystroke to type: during frame `frame` (counted from 1).
struct ScriptedKey {
  uint64_t frame;
  uint8_t scan;
  bool operator==(const ScriptedKey&) const = default;
};

// The longest run anyone can ask for, and the most keys a script may hold.
inline constexpr uint64_t MAX_FRAMES = 1'000'000'000'000ULL;
inline constexpr size_t MAX_SCRIPTED_KEYS = 1'000'000;
// The longest line of a key file, without its line end. Longer lines are
// refused: no key file needs them, and a file that is no key file at all
// (say, a binary without line ends) is given up on quickly.
inline constexpr size_t MAX_KEY_FILE_LINE = 4096;

// The text forms the command line, key files, the window's size and the
// page's address share: a hex digit's value (-1 for none), a byte as two
// upper-case hex digits (written out rather than printf's: the page's
// module then has no printf, 7 KB), and a whole number, the one parser of
// them all.
int hex_digit(char c);
std::string hex_byte(uint8_t byte);
// What a whole number's text is: decimal digits alone (no sign, no blank;
// leading zeros are taken) of a number up to `most` (Number, in `value`); the
// same digits of a larger one, beyond 64 bits too (TooLarge); anything else,
// the empty text among it (NotANumber).
enum class WholeNumber { Number, TooLarge, NotANumber };
WholeNumber parse_whole_number(std::string_view text, uint64_t& value, uint64_t most = UINT64_MAX);

// One entry: "" when it is good (and `key` set), else what is wrong with it.
// `previous` is the frame of the entry before it (1 for the first).
std::string parse_key_entry(std::string_view entry, uint64_t previous, ScriptedKey& key);

// "F:SC,F:SC,...", appended to `keys`; blanks around an entry are skipped,
// as in a key file. "" when good, else one line naming the entry.
std::string parse_key_list(const std::string& list, std::vector<ScriptedKey>& keys);

// Reads a key file's text as it comes, in pieces of any size, appending
// its keys to `keys`.
class KeyFileReader {
 public:
  explicit KeyFileReader(std::vector<ScriptedKey>& keys);
  // "" to go on, else one line naming the line that is wrong (feed no more).
  std::string feed(std::string_view bytes);
  // The text is over: "" when it was good, else what is wrong with it (a
  // file without a single key too).
  std::string finish();

 private:
  std::string take_line();

  std::vector<ScriptedKey>& keys_;
  size_t first_;            // keys_.size() before the file
  std::string line_;        // the line being read
  uint64_t number_ = 1;     // its number
};

// A key file's whole text: "" when good, else one line naming the line.
std::string parse_key_file(std::string_view text, std::vector<ScriptedKey>& keys);

// The keys of a key file, appended to `keys`. "" when good, else one line
// naming the file (and the line when one is bad).
std::string read_key_file(const std::string& path, std::vector<ScriptedKey>& keys);

// The text of a key file, made as a session goes. The keys of the frame on
// the screen are held back until the next frame is shown: an end from
// outside during that frame goes ahead of them.
class KeyFileText {
 public:
  // The opening comment; `program` names the program and variant.
  static std::string header(std::string_view program);

  // Each returns the lines it made final, to be written now.
  // A new frame is shown: the held lines.
  std::string frame_shown();
  // The key buffer took `scan` during frame `frame`.
  std::string key(uint64_t frame, uint8_t scan);
  // The key check after frame `frame` found the run ended from outside.
  std::string ended_from_outside(uint64_t frame);
  // The run is over: whatever is held.
  std::string finish() { return frame_shown(); }
  // The lines held back as they stand: with those made final, the key
  // file of the session so far.
  const std::string& held() const { return held_; }

 private:
  std::string hold_for(uint64_t frame);

  uint64_t held_frame_ = 0;  // the frame whose lines are held back, 0 for none
  std::string held_;         // those lines
};

}  // namespace velmic
