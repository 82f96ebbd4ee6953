#include "platform/backends.h"

namespace velmic {

// Each backend's entry, defined in its own files.
#ifdef VELMIC_BACKEND_WINDOW
const Backend& window_backend();  // sdl_backend.cpp
#endif
#ifdef VELMIC_BACKEND_TERMINAL
const Backend& terminal_backend();  // terminal.cpp
#endif
const Backend& headless_backend();  // headless.cpp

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
  for (const auto& [option, value] : options.backend_options)
    if (!backend.accepts(option)) return false;
  return true;
}

}  // namespace

const Backend* choose_backend(BackendTable backends, const Options& options, std::string& error) {
  std::string reasons;
  for (const Backend* b : backends) {
    if (!options.backend.empty()) {
      if (b->flag == options.backend) return b;
      continue;
    }
    if (!b->why_not_here || !takes_all(*b, options)) continue;
    const std::string why = b->why_not_here();
    if (why.empty()) return b;
    reasons += (reasons.empty() ? "" : "; ") + why;
  }
  if (!options.backend.empty()) error = "no backend for " + options.backend;
  else if (reasons.empty() && options.backend_options.empty())
    error = "no display backend in this build (--headless needs none)";
  else if (reasons.empty())
    error = "no display backend in this build takes " + options.backend_options.begin()->first;
  else error = "no display backend can run here: " + reasons + " (--headless needs none)";
  return nullptr;
}

}  // namespace velmic
