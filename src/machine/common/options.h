// The options of a run: what the command line (or the page's address) asks
// for, as typed fields, and the table of the options every backend takes.
//
// Each option is one entry of a table: its name, its value's name, its help
// line and the setter that reads its value into Options. The command line's
// parser, its usage text and the tests all read the same entries; a
// backend's own options are entries of its table in the same form.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/common/fit.h"
#include "machine/keys/scripted_keys.h"

namespace velmic {

struct Backend;
struct Options;

struct OptionSpec {
  std::string_view name;      // "--frames"
  std::string_view value;     // its value's name in the usage ("N"), empty for a flag
  std::string_view help;      // its line in the usage
  // Reads `value` into `options`: "" when it is good, else one line that
  // names the option as `shown` ("--frames", or "frames" on the page).
  std::string (*set)(Options& options, std::string_view shown, const std::string& value);
  std::string_view excludes = {};  // an option it cannot go with (of the same table)
  // Its form in the usage's first lines when not "[name value]": "-" leaves
  // it out there, a leading newline starts the next line.
  std::string_view synopsis = {};
  // Its names in the help lines when not "name value": one line per form,
  // and `help` then has one line for each.
  std::string_view help_name = {};
  // How it goes with the others, checked once every option is read (not
  // when one asks for the usage or the version): the options one of which
  // must be given with it ("--screenshot --record": either); the option of
  // the run's last frame, which its own frame may not come after; whether
  // its value is a file the run writes (no two of those may be one file).
  std::string_view needs = {};
  std::string_view no_later_than = {};
  bool output = false;
  // It may be given in a settings file too: a preference, not what one run
  // is to do (its keys, its files, its length).
  bool in_settings = false;
};

// The window's own options.
struct WindowSize {
  int width = 960, height = 720;  // three times 320, and 4:3
  bool operator==(const WindowSize&) const = default;
};

struct WindowSettings {
  Scale scale = Scale::Sharp; // --scale
  bool fullscreen = false;    // --fullscreen
  bool display_rate = false;  // --display-rate: the retrace wait is the display's vsync
  WindowSize size;            // --window-size: out of full screen
  std::optional<std::pair<int, int>> position;  // --window-place: out of full screen; none: centred
  bool remember = false;      // --remember-window: the next run starts as this one was left
  std::string memory_file;    // no option: where it is remembered, "" when it is not (main() sets it)
  std::string title = "velmic";  // no option: the program's name (velmic-a, velmic-b), main() sets it
  bool operator==(const WindowSettings&) const = default;
};

// The page's own options (its address's variant=, timing=, scale=, pause=,
// checksums=).
enum class Pacing : uint8_t {
  Display,  // the browser's animation frames: the display's refresh
  Vga,      // 70.086 Hz, mode 13h's refresh
  None,     // no wait at all, as --headless
};

struct PageSettings {
  char variant = 'a';                // 'a' or 'b'
  Pacing pacing = Pacing::Vga;       // timing=vga|display|none: 70 Hz, as the window
  Scale scale = Scale::Sharp;        // scale=sharp|nearest|integer|crt: as the window's --scale
  std::optional<uint64_t> pause_at;  // pause=N: hold the picture after frame N
  bool checksums = false;            // checksums=1: keep one of every frame shown
  bool operator==(const PageSettings&) const = default;
};

struct Options {
  bool help = false;
  bool version = false;
  const Backend* backend = nullptr;             // the backend asked for by its flag, null to choose
  std::vector<const OptionSpec*> backend_options;  // a backend's own options given, in order
  std::optional<uint64_t> frames;               // end after this many frames
  std::vector<ScriptedKey> keys;                // in typing order
  std::string dump;                             // every presented frame, raw
  std::string screenshot;                       // indexed PNG
  std::optional<uint64_t> screenshot_frame;
  std::string record;                           // a GIF, an animated PNG or an MP4 (by its name)
  uint32_t capture_4_3 = 0;                     // the captures at 4:3, this times 320 x 240; 0: as the screen
  std::string save_keys;                        // the keys typed, for --keys @FILE
  std::string config;                           // --config: the settings file instead of the usual one
  bool no_config = false;                       // --no-config: no settings file
  WindowSettings window;
  // No option: the name messages start with (the program's file name), for
  // those printed while the program runs; main() sets it.
  std::string program = "velmic";
  PageSettings page;
  bool operator==(const Options&) const = default;
};

// The options every backend takes, in the usage's order.
std::span<const OptionSpec> common_options();

// The entry of `table` named `name`, or null.
const OptionSpec* option_in(std::span<const OptionSpec> table, std::string_view name);

// Each option may be given once: "" the first time a name is seen, then
// "NAME given twice".
class GivenOnce {
 public:
  std::string check(std::string_view name);

 private:
  std::vector<std::string> seen_;  // a few: looked through in turn
};

// The setters the page's address shares with the command line: a frame
// number from 1, and a key list (the page has no files to read keys from).
std::string set_frames(Options& options, std::string_view shown, const std::string& value);
std::string set_key_list(Options& options, std::string_view shown, const std::string& value);

// A message as it is printed: one line, whatever file name or argument it
// quotes. Control characters (C0, DEL and C1), which could break the line
// or drive the terminal, are shown as \xNN, and so is each byte that is
// not part of valid UTF-8.
std::string printable(const std::string& text);

}  // namespace velmic
