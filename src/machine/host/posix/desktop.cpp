#include "machine/host/desktop.h"

#include <cstdlib>

namespace velmic {

namespace {

bool set(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

}  // namespace

std::string desktop_window_systems() {
  std::string systems;
  if (set("DISPLAY")) systems = "x11";
  if (set("WAYLAND_DISPLAY")) systems += systems.empty() ? "wayland" : ",wayland";
  return systems;
}

std::string desktop_named() {
  std::string where;
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (set(variable)) where += (where.empty() ? "" : ", ") + std::string(variable) + "=" + std::getenv(variable);
  return where;
}

std::string why_no_desktop() { return "no display (DISPLAY and WAYLAND_DISPLAY are not set)"; }

}  // namespace velmic
