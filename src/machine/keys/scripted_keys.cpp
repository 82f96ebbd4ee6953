#include "machine/keys/scripted_keys.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <utility>

namespace velmic {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string hex_byte(uint8_t byte) {
  constexpr char DIGITS[] = "0123456789ABCDEF";
  return {DIGITS[byte >> 4], DIGITS[byte & 15]};
}

WholeNumber parse_whole_number(std::string_view text, uint64_t& value, uint64_t most) {
  if (text.empty()) return WholeNumber::NotANumber;
  for (char c : text)
    if (c < '0' || c > '9') return WholeNumber::NotANumber;
  // from_chars refuses a number too large for 64 bits, leading zeros or not.
  uint64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n > most) return WholeNumber::TooLarge;
  value = n;
  return WholeNumber::Number;
}

namespace {

std::string too_many_keys() { return "more than " + std::to_string(MAX_SCRIPTED_KEYS) + " keys"; }

// An entry without the blanks around it, in a key file's line or a list.
std::string_view without_blanks(std::string_view entry) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!entry.empty() && blank(entry.front())) entry.remove_prefix(1);
  while (!entry.empty() && blank(entry.back())) entry.remove_suffix(1);
  return entry;
}

// A line of a key file without its comment and the blanks around the rest.
std::string_view entry_of(std::string_view line) { return without_blanks(line.substr(0, line.find('#'))); }

}  // namespace

std::string parse_key_entry(std::string_view entry, uint64_t previous, ScriptedKey& key) {
  const size_t colon = entry.find(':');
  if (colon == std::string_view::npos) return "not FRAME:SCANCODE";
  uint64_t frame = 0;
  if (parse_whole_number(entry.substr(0, colon), frame, MAX_FRAMES) != WholeNumber::Number || frame == 0)
    return "the frame must be a number from 1";
  const std::string_view sc = entry.substr(colon + 1);
  if (sc.size() != 2 || hex_digit(sc[0]) < 0 || hex_digit(sc[1]) < 0) return "the scan code must be two hex digits";
  if (frame < previous) return "frames must not decrease";
  key = {frame, static_cast<uint8_t>(hex_digit(sc[0]) * 16 + hex_digit(sc[1]))};
  return "";
}

std::string parse_key_list(const std::string& list, std::vector<ScriptedKey>& keys) {
  if (list.empty()) return "empty key list";
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t comma = list.find(',', pos);
    if (comma == std::string::npos) comma = list.size();
    ScriptedKey key{};
    const std::string_view entry = without_blanks(std::string_view(list).substr(pos, comma - pos));
    const std::string e = parse_key_entry(entry, keys.empty() ? 1 : keys.back().frame, key);
    if (!e.empty()) return "entry " + std::to_string(keys.size() + 1) + ": " + e;
    if (keys.size() == MAX_SCRIPTED_KEYS) return too_many_keys();
    keys.push_back(key);
    pos = comma + 1;
  }
  return "";
}

KeyFileReader::KeyFileReader(std::vector<ScriptedKey>& keys) : keys_(keys), first_(keys.size()) {}

std::string KeyFileReader::feed(std::string_view bytes) {
  for (const char c : bytes) {
    if (c != '\n') {
      if (line_.size() == MAX_KEY_FILE_LINE) return "line " + std::to_string(number_) + " is too long";
      line_ += c;
      continue;
    }
    if (std::string e = take_line(); !e.empty()) return e;
  }
  return "";
}

std::string KeyFileReader::finish() {
  if (!line_.empty())
    if (std::string e = take_line(); !e.empty()) return e;
  return keys_.size() == first_ ? "no keys in it" : "";
}

std::string KeyFileReader::take_line() {
  const std::string_view entry = entry_of(line_);
  const uint64_t number = number_++;
  std::string e;
  ScriptedKey key{};
  if (!entry.empty()) e = parse_key_entry(entry, keys_.empty() ? 1 : keys_.back().frame, key);
  if (e.empty() && !entry.empty() && keys_.size() == MAX_SCRIPTED_KEYS) e = too_many_keys();
  line_.clear();
  if (!e.empty()) return "line " + std::to_string(number) + ": " + e;
  if (!entry.empty()) keys_.push_back(key);
  return "";
}

std::string parse_key_file(std::string_view text, std::vector<ScriptedKey>& keys) {
  KeyFileReader reader(keys);
  std::string e = reader.feed(text);
  return e.empty() ? reader.finish() : e;
}

std::string read_key_file(const std::string& path, std::vector<ScriptedKey>& keys) {
  if (path.empty()) return "@ needs a file name";
  // Opened and closed while the command line is read, before any thread or
  // child process exists: no close-on-exec flag is needed (and none is
  // spelt the same by every C library).
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return path + ": cannot read: " + std::strerror(errno);
  KeyFileReader reader(keys);
  std::string error;
  char chunk[1 << 16];
  // A read that failed after some bytes came (a break while a pipe's writer
  // stalls: EINTR) stops here, not at a next read that would wait again.
  for (size_t n; error.empty() && !std::ferror(file) && (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
    error = reader.feed(std::string_view(chunk, n));
  if (error.empty() && std::ferror(file)) error = std::string("cannot read: ") + std::strerror(errno);
  if (error.empty()) error = reader.finish();
  std::fclose(file);
  return error.empty() ? "" : path + ": " + error;
}

std::string KeyFileText::header(std::string_view program) {
  return "# " + std::string(program) +
         ": the keys of a session, FRAME:SCANCODE a line (the frame during which\n"
         "# the key was typed, from 1; its BIOS scan code in hex). Replay: --keys @FILE\n";
}

std::string KeyFileText::frame_shown() {
  held_frame_ = 0;
  return std::exchange(held_, {});
}

// Lines of an earlier frame are final once one of a later frame comes.
std::string KeyFileText::hold_for(uint64_t frame) {
  std::string ready = frame != held_frame_ ? frame_shown() : "";
  held_frame_ = frame;
  return ready;
}

std::string KeyFileText::key(uint64_t frame, uint8_t scan) {
  std::string ready = hold_for(frame);
  held_ += std::to_string(frame) + ":" + hex_byte(scan) + "\n";
  return ready;
}

std::string KeyFileText::ended_from_outside(uint64_t frame) {
  std::string ready = hold_for(frame);
  held_.insert(0, "# ended from outside\n" + std::to_string(frame) + ":01\n");
  return ready;
}

}  // namespace velmic
