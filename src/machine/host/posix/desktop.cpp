#include "machine/host/desktop.h"

#include "machine/host/environment.h"

namespace velmic {

std::string desktop_window_systems() {
  std::string systems;
  if (!environment_value("DISPLAY").empty()) systems = "x11";
  if (!environment_value("WAYLAND_DISPLAY").empty()) systems += systems.empty() ? "wayland" : ",wayland";
  return systems;
}

std::string desktop_named() {
  std::string where;
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const std::string value = environment_value(variable); !value.empty())
      where += (where.empty() ? "" : ", ") + std::string(variable) + "=" + value;
  return where;
}

std::string why_no_desktop() { return "no display (DISPLAY and WAYLAND_DISPLAY are not set)"; }

}  // namespace velmic
