// What a backend tells the program about itself: its name, the option that
// asks for it, its own options, when the automatic choice may take it, and
// how to start it. The table of them is in machine/launch/backends.cpp.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "machine/common/display.h"
#include "machine/common/options.h"

namespace velmic {

struct Backend {
  std::string_view name;  // what messages call it: "window", "terminal", "headless"
  std::string_view flag;  // the option that asks for it ("--terminal"), empty when none does
  std::string_view help;  // the flag's line in the usage
  std::span<const OptionSpec> options;  // its own, beside the common ones
  // For the automatic choice: empty when the backend can serve here, else
  // why not ("no display"). Null when it is never chosen automatically.
  std::string (*why_not_here)();
  // The display, ready for the machine; null, with `error` set to one line,
  // when it cannot start.
  std::unique_ptr<Display> (*open)(const Options& options, std::string& error);

  bool accepts(const OptionSpec* option) const {
    for (const OptionSpec& o : options)
      if (&o == option) return true;
    return false;
  }
};

}  // namespace velmic
