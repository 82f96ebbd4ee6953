#include "machine/common/display.h"

#include <cstdio>

namespace velmic {

void Display::write_text(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace velmic
