// The command line.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmic {

// One keystroke of --keys: typed during frame `frame` (counted from 1).
struct ScriptedKey {
  uint64_t frame;
  uint8_t scan;
};

struct Backend;
// The backends built, in the order the automatic choice tries them.
using BackendTable = std::span<const Backend* const>;

struct Options {
  bool help = false;
  std::string backend;                 // the flag of the backend asked for ("--headless"), empty to choose
  std::map<std::string, std::string, std::less<>> backend_options;  // a backend's own: "--fullscreen" -> ""
  std::optional<uint64_t> frames;      // end after this many frames
  std::vector<ScriptedKey> keys;       // in typing order
  std::string dump;                    // every presented frame, raw
  std::string screenshot;              // indexed PNG
  std::optional<uint64_t> screenshot_frame;
  std::string record;                  // animated GIF
  std::string save_keys;               // the keys typed, for --keys @FILE

  bool has(std::string_view option) const { return backend_options.contains(option); }
};

struct ParseResult {
  Options options;
  std::string error;  // empty when the command line is good
};

inline constexpr uint64_t MAX_FRAMES = 1'000'000'000'000ULL;
inline constexpr size_t MAX_SCRIPTED_KEYS = 1'000'000;

// The options every backend takes, the flags that pick a backend, and each
// backend's own options, which only the backends that list them accept.
ParseResult parse_options(const std::vector<std::string>& args, BackendTable backends);
std::string usage(const std::string& program, BackendTable backends);

// A message as it is printed: one line, whatever file name or argument it
// quotes. Control characters, which could break the line or drive the
// terminal, are shown as \xNN.
std::string printable(const std::string& text);

}  // namespace velmic
