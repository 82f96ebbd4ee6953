// What a backend tells the program about itself: its name, the option that
// asks for it, its own options, when the automatic choice may take it, and
// how to start it. The table of them is in backends.cpp.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/machine.h"
#include "platform/options.h"
#include "platform/sources.h"

namespace velmic {

// One option of a backend's own, beside the options every backend takes.
struct BackendOption {
  std::string_view name;   // "--fullscreen"
  std::string_view value;  // its value's name in the usage ("N"), empty for a flag
  std::string_view help;   // its line in the usage
  // Null, or what is wrong with a value ("" when it is good).
  std::string (*check)(const std::string& value) = nullptr;
  std::string_view excludes = {};  // another of the backend's options it cannot go with
};

struct Backend {
  std::string_view name;  // what messages call it: "window", "terminal", "headless"
  std::string_view flag;  // the option that asks for it ("--terminal"), empty when none does
  std::string_view help;  // the flag's line in the usage
  std::span<const BackendOption> options;
  // For the automatic choice: empty when the backend can serve here, else
  // why not ("no display"). Null when it is never chosen automatically.
  std::string (*why_not_here)();
  // The backend, ready for the program; null, with `error` set to one line,
  // when it cannot start.
  std::unique_ptr<Machine> (*open)(const Options& options, BreakSource& breaks, TickSource& ticks, std::string& error);

  bool accepts(std::string_view option) const {
    for (const BackendOption& o : options)
      if (o.name == option) return true;
    return false;
  }
};

}  // namespace velmic
