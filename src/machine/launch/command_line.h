// The command line: the options every backend takes, the flags that pick a
// backend, and each backend's own options, which only the backends that
// list them accept. All of them come from the tables (common_options() and
// each backend's entry), and so does the usage text.
#pragma once

#include <string>
#include <vector>

#include "machine/common/options.h"
#include "machine/launch/backends.h"

namespace velmic {

// An option as given: its entry and its value ("" for a flag).
struct GivenOption {
  const OptionSpec* option;
  std::string value;
};

struct ParseResult {
  Options options;
  std::vector<GivenOption> given;  // the options read, in order (not the backend's flag)
  std::string error;               // empty when the command line is good
};

ParseResult parse_options(const std::vector<std::string>& args, BackendTable backends);
std::string usage(const std::string& program, BackendTable backends);

}  // namespace velmic
