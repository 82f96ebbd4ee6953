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

struct ParseResult {
  Options options;
  std::string error;  // empty when the command line is good
};

ParseResult parse_options(const std::vector<std::string>& args, BackendTable backends);
std::string usage(const std::string& program, BackendTable backends);

}  // namespace velmic
