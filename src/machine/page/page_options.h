// The page's address: ?variant=b&frames=300&keys=1:4B,... and the page's own
// options, read the way the command line reads its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "machine/common/options.h"

namespace velmic {

enum class Pacing : uint8_t {
  Display,  // the browser's animation frames: the display's refresh
  Vga,      // 70.086 Hz, mode 13h's refresh (the default, as the window's)
  None,     // no wait at all, as --headless
};

struct PageOptions {
  char variant = 'a';                 // 'a' or 'b'
  Pacing pacing = Pacing::Vga;        // timing=vga|display|none
  Options options;                    // frames, keys
  std::optional<uint64_t> pause_at;   // pause=N: hold the picture after frame N
  bool checksums = false;             // checksums=1: keep one of every frame shown
};

struct PageParse {
  PageOptions page;
  std::string error;  // empty when the address is good
};

// `query` is the address's search part, with or without its '?'.
PageParse parse_page_query(std::string_view query);

// The keys of a key file's text (as --keys @FILE reads it) in place of the
// address's: "" when good, else one line naming the line that is wrong
// (and the keys left alone).
std::string use_key_file(PageOptions& page, std::string_view text);

// %XX escapes and '+' (a space) decoded; false on a broken escape.
bool url_decode(std::string_view text, std::string& decoded);

}  // namespace velmic
