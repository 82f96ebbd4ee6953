// Keys to type, as FRAME:SCANCODE entries: the list of --keys, the file of
// --keys @FILE, and --save-keys, which writes that file from a session.
//
// A key file holds one entry a line: the frame during which the key is
// typed (from 1, never decreasing) and its BIOS scan code in two hex digits,
// e.g. "12:4B". Blank lines are skipped, and "#" starts a comment that runs
// to the end of its line. A saved session opens with a comment naming the
// program; a run ended from outside (a break signal, the close button) is
// saved as Esc ahead of the keys of its last frame, so that the replay ends
// there too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/options.h"
#include "platform/outfile.h"
#include "platform/sink.h"

namespace velmic {

// The text forms the command line, key files and the page's address share:
// a hex digit's value (-1 for none), and a whole number of digits alone.
int hex_digit(char c);
bool parse_count(std::string_view text, uint64_t& value);

// One entry: "" when it is good (and `key` set), else what is wrong with it.
// `previous` is the frame of the entry before it (1 for the first).
std::string parse_key_entry(std::string_view entry, uint64_t previous, ScriptedKey& key);

// "F:SC,F:SC,...". "" when good, else one line naming the entry.
std::string parse_key_list(const std::string& list, std::vector<ScriptedKey>& keys);

// The keys of a key file, appended to `keys`. "" when good, else one line
// naming the file (and the line when one is bad).
std::string read_key_file(const std::string& path, std::vector<ScriptedKey>& keys);

// --save-keys: every key the key buffer took, with its frame, written to the
// file as the run goes and put in place when it is over.
class KeyFileSink final : public FrameSink {
 public:
  // Null, with `error` set, when the file cannot be written. `program`
  // names the program and variant in the header.
  static std::unique_ptr<KeyFileSink> open(const std::string& path, const std::string& program, std::string& error);

  void frame(uint64_t number, Frame pixels, Palette palette) override;
  void key(uint64_t frame, uint8_t scan) override;
  void ended_from_outside(uint64_t frame) override;
  bool finish(std::string& error) override;

 private:
  void write_held();

  OutputFile file_;
  uint64_t held_frame_ = 0;  // the frame whose keys are held back, 0 for none
  std::string held_;         // their lines: the end, should it come, goes ahead of them
};

}  // namespace velmic
