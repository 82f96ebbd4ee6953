// What the window remembers of itself for the next run, where the user lets
// it (--remember-window): its size and place out of full screen, and
// whether it was full screen. The file is the settings file's form, read by
// the same reader (machine/launch/settings_file.h), and written whole at the
// end of each run that remembers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "machine/common/options.h"

namespace velmic {

struct WindowLeft {
  WindowSize size;                              // out of full screen
  std::optional<std::pair<int, int>> position;  // out of full screen; none when never known
  bool fullscreen = false;
};

std::string window_memory_text(std::string_view program, const WindowLeft& left);

// Writes it to `path` whole, its folder made where missing: "" when done,
// else why not, in one line.
std::string write_window_memory(const std::string& path, std::string_view program, const WindowLeft& left);

}  // namespace velmic
