// The command line: the options every backend takes, the flags that pick a
// backend, and each backend's own options, which only the backends that
// list them accept. All of them come from the tables (common_options() and
// each backend's entry), and so does the usage text.
#pragma once

#include <set>
#include <string>
#include <string_view>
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
  std::string error;            // empty when the command line is good
  std::set<std::string> given;  // the options and backend flags given, by name ("--frames")
  std::vector<GivenOption> read;  // the options read, with their values, in order (not the backend's flag)
};

ParseResult parse_options(const std::vector<std::string>& args, BackendTable backends);

// The lookups the command line and the settings file share.
// The backend whose flag is `name` ("--headless"), or null.
const Backend* backend_with_flag(BackendTable backends, std::string_view name);
// The entry of a common option or of a backend's own option `name`, or
// null; `own` tells which.
const OptionSpec* option_named(BackendTable backends, std::string_view name, bool& own);
// The option or backend flag of this build that `name` is a small edit away
// from (at most two edits, and fewer than a third of its length: `--frame`
// is `--frames`, `--ab` is nothing), the first of the closest; or "".
std::string_view meant(BackendTable backends, std::string_view name);
std::string usage(const std::string& program, BackendTable backends);

}  // namespace velmic
