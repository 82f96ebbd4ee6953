// The command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmic {

// One keystroke of --keys: typed during frame `frame` (counted from 1).
struct ScriptedKey {
  uint64_t frame;
  uint8_t scan;
};

struct Options {
  bool help = false;
  bool headless = false;
  bool fullscreen = false;
  bool vga_timing = false;             // the VGA's 70 Hz retrace on any display (the default, named)
  bool display_rate = false;           // the display's vsync as the retrace
  std::optional<uint64_t> frames;      // end after this many frames
  std::vector<ScriptedKey> keys;       // in typing order
  std::string dump;                    // every presented frame, raw
  std::string screenshot;              // indexed PNG
  std::optional<uint64_t> screenshot_frame;
  std::string record;                  // animated GIF
};

struct ParseResult {
  Options options;
  std::string error;  // empty when the command line is good
};

inline constexpr uint64_t MAX_FRAMES = 1'000'000'000'000ULL;
inline constexpr size_t MAX_SCRIPTED_KEYS = 1'000'000;

ParseResult parse_options(const std::vector<std::string>& args);
std::string usage(const std::string& program);

// A message as it is printed: one line, whatever file name or argument it
// quotes. Control characters, which could break the line or drive the
// terminal, are shown as \xNN.
std::string printable(const std::string& text);

}  // namespace velmic
