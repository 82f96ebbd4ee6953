// The page's address: ?variant=b&frames=300&keys=1:4B,... read as the
// command line reads its options: entries of one table, each with its
// setter, each given once.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "machine/common/options.h"

namespace velmic {

struct PageParse {
  Options options;    // frames, keys, and the page's own in options.page
  std::string error;  // empty when the address is good
};

// The address's parameters: the page's own, and frames and keys with the
// command line's setters (keys as a list: the page reads no files).
std::span<const OptionSpec> page_parameters();

// The parameters as the page lists them for a visitor: "variant=a|b,
// frames=N, ...", the tests' own left out.
std::string page_parameter_list();

// `query` is the address's search part, with or without its '?'.
PageParse parse_page_query(std::string_view query);

// The keys of a key file's text (as --keys @FILE reads it) in place of the
// address's: "" when good, else one line naming the line that is wrong
// (and the keys left alone).
std::string use_key_file(Options& options, std::string_view text);

// timing='s value for a pacing: "display", "vga" or "none".
std::string_view pacing_name(Pacing pacing);

// scale='s value for a scale: "sharp", "nearest", "integer" or "crt".
std::string_view scale_name(Scale scale);

// %XX escapes and '+' (a space) decoded; false on a broken escape.
bool url_decode(std::string_view text, std::string& decoded);

}  // namespace velmic
