// The command line: the options every backend takes, the flags that pick a
// backend, and each backend's own options, which only the backends that
// list them accept. All of them come from the tables (common_options() and
// each backend's entry), and so does the usage text.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "machine/common/options.h"
#include "machine/launch/backends.h"

namespace velmic {

struct ParseResult {
  Options options;
  std::string error;  // empty when the command line is good
};

ParseResult parse_options(const std::vector<std::string>& args, BackendTable backends);
std::string usage(const std::string& program, BackendTable backends);

// The exit code of a run refused before it starts: a bad command line, or a
// backend or file that cannot be opened.
inline constexpr int EXIT_REFUSED = 2;
// Writes why to `err` as one printable line "PROGRAM: MESSAGE" and returns
// EXIT_REFUSED.
int refuse(std::FILE* err, const std::string& program, const std::string& message);

}  // namespace velmic
