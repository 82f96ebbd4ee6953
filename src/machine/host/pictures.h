// Where the window's hotkeys put their screenshots and recordings, and the
// moment that names them.
#pragma once

#include <string>
#include <string_view>

namespace velmic {

// The user's pictures folder: on Windows the known Pictures folder; elsewhere
// XDG_PICTURES_DIR (from the environment, else from user-dirs.dirs in
// $XDG_CONFIG_HOME or ~/.config), or else ~/Pictures; only a folder that is
// there. "" for none: the current folder.
std::string pictures_folder();

// The folder user-dirs.dirs (its text) names as XDG_PICTURES_DIR, with
// $HOME replaced by `home`; "" when it names none, or one that is not
// absolute. (Its format: shell assignments, a path in double quotes
// beginning with $HOME/ or /.)
std::string pictures_dir_of(std::string_view user_dirs, const std::string& home);

// The local time now as YYYY-MM-DD-hhmmss.
std::string local_time_stamp();

// Whether anything by the name `path` is there.
bool path_exists(const std::string& path);

}  // namespace velmic
