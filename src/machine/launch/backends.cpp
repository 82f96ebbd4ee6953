#include "machine/launch/backends.h"

namespace velmic {

// Each backend's entry, defined in its own room; the build defines
// VELMIC_BACKEND_<NAME> for those it has.
#ifdef VELMIC_BACKEND_WINDOW
const Backend& window_backend();
#endif
#ifdef VELMIC_BACKEND_TERMINAL
const Backend& terminal_backend();
#endif
const Backend& headless_backend();

BackendTable backends() {
  static const Backend* const table[] = {
#ifdef VELMIC_BACKEND_WINDOW
      &window_backend(),
#endif
#ifdef VELMIC_BACKEND_TERMINAL
      &terminal_backend(),
#endif
      &headless_backend(),
  };
  return table;
}

namespace {

bool takes_all(const Backend& backend, const Options& options) {
  for (const OptionSpec* option : options.backend_options)
    if (!backend.accepts(option)) return false;
  return true;
}

}  // namespace

const Backend* choose_backend(BackendTable backends, const Options& options, std::string& error) {
  if (options.backend) return options.backend;
  std::string reasons;
  for (const Backend* b : backends) {
    if (!b->why_not_here || !takes_all(*b, options)) continue;
    const std::string why = b->why_not_here();
    if (why.empty()) return b;
    reasons += (reasons.empty() ? "" : "; ") + why;
  }
  if (reasons.empty() && options.backend_options.empty())
    error = "no display backend in this build (--headless needs none)";
  else if (reasons.empty())
    error = "no display backend in this build takes " + std::string(options.backend_options.front()->name);
  else error = "no display backend can run here: " + reasons + " (--headless needs none)";
  return nullptr;
}

}  // namespace velmic
