// The parts of a path, split in one place for every system: what the
// messages call the program, the captures' extensions and the directory
// that a rename syncs all take the last part from here.
#pragma once

#include <string_view>

namespace velmic {

// The last part of `path` (its file's name): what follows its last
// separator ("/"; on Windows "\\" and a drive's ":" too), the whole path
// when it has none, "" when it ends with one.
std::string_view file_name_of(std::string_view path);

}  // namespace velmic
