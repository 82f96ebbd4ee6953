// The process's exit codes besides the program's own (1, always, as the
// original's): docs/command-line.md has the table.
#pragma once

namespace velmic {

// What was asked cannot be done: refused before the run (a bad command line
// or address, no backend, a display or a file that cannot be opened), or,
// after it, a file not written whole.
inline constexpr int EXIT_CODE_ERROR = 2;

}  // namespace velmic
