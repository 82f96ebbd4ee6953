/*
 * Works out where the settings file and the window's memory belong, using only the system and the
 * environment lookup passed in. Each path starts from a base directory, to which inside() joins
 * the program's folder and the file name. An empty base stays an empty path to the end, and
 * nothing here touches the disk.
 */
#include "machine/host/user_files.h"

namespace velmic {

namespace {

// The base directory an XDG variable names: only an absolute path counts,
// a relative one is to be ignored. Else `fallback` under the home.
std::string xdg_base(const Environment& environment, const char* variable, const char* fallback) {
  const std::string named = environment(variable);
  if (!named.empty() && named.front() == '/') return named;
  const std::string home = environment("HOME");
  // A relative home would make the path depend on the current directory, so it counts as none.
  if (home.empty() || home.front() != '/') return "";
  return home + "/" + fallback;
}

// With Posix, both "/a" and "/a/" give "/a/velmic/" and the name.
std::string inside(const std::string& base, HostSystem system, const char* name) {
  if (base.empty()) return "";
  const char separator = system == HostSystem::Windows ? '\\' : '/';
  const bool ends_in_one = base.back() == '/' || (system == HostSystem::Windows && base.back() == '\\');
  return base + (ends_in_one ? "" : std::string(1, separator)) + "velmic" + separator + name;
}

}  // namespace

std::string settings_file_in(HostSystem system, const Environment& environment) {
  if (system == HostSystem::Windows) return inside(environment("APPDATA"), system, "velmic.conf");
  return inside(xdg_base(environment, "XDG_CONFIG_HOME", ".config"), system, "velmic.conf");
}

std::string window_memory_file_in(HostSystem system, const Environment& environment) {
  if (system == HostSystem::Windows) {
    const std::string local = environment("LOCALAPPDATA");
    return inside(local.empty() ? environment("APPDATA") : local, system, "window.conf");
  }
  return inside(xdg_base(environment, "XDG_STATE_HOME", ".local/state"), system, "window.conf");
}

}  // namespace velmic
