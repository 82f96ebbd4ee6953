#include "machine/headless/headless.h"

#include "machine/common/backend.h"

namespace velmic {

namespace {

std::unique_ptr<Display> open_headless(const Options&, std::string&) { return std::make_unique<Headless>(); }

}  // namespace

const Backend& headless_backend() {
  static const Backend backend{
      .name = "headless",
      .flag = "--headless",
      .help = "no display; frames go only to the files below",
      .options = {},
      .why_not_here = nullptr,  // only when asked for
      .open = open_headless,
  };
  return backend;
}

}  // namespace velmic
