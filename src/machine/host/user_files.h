// Where a user's own files of the program live: the settings file the user
// writes, and the window's memory the program writes itself. The choice is
// portable (and so testable anywhere); each system's part in posix/ and
// windows/ gives it that system and its environment.
#pragma once

#include <functional>
#include <string>

namespace velmic {

enum class HostSystem { Posix, Windows };

// A variable of the environment, "" when it is not set.
using Environment = std::function<std::string(const char* name)>;

// Posix: $XDG_CONFIG_HOME/velmic/velmic.conf, else ~/.config/velmic/velmic.conf.
// Windows: %APPDATA%\velmic\velmic.conf. "" when the environment names no
// place for it.
std::string settings_file_in(HostSystem system, const Environment& environment);
// Posix: $XDG_STATE_HOME/velmic/window.conf, else ~/.local/state/velmic/window.conf.
// Windows: %LOCALAPPDATA%\velmic\window.conf (a place on this machine's
// screens, not roamed to another's). "" when the environment names none.
std::string window_memory_file_in(HostSystem system, const Environment& environment);

// This system's, in this process's environment.
std::string settings_file();
std::string window_memory_file();

}  // namespace velmic
