#include "machine/host/desktop.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "machine/host/environment.h"
#include "machine/host/pictures.h"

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

namespace velmic {

namespace {

bool is_folder(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string read_small_file(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return "";
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() < (1u << 20);)
    text.append(buffer, n);
  std::fclose(file);
  return text;
}

}  // namespace

std::string pictures_folder() {
  const std::string home = environment_value("HOME");
  if (const std::string named = environment_value("XDG_PICTURES_DIR"); !named.empty() && is_folder(named)) return named;
  const std::string config = environment_value("XDG_CONFIG_HOME");
  const std::string config_home = config.rfind('/', 0) == 0 ? config : home.empty() ? "" : home + "/.config";
  if (!config_home.empty() && !home.empty()) {
    const std::string named = pictures_dir_of(read_small_file(config_home + "/user-dirs.dirs"), home);
    if (is_folder(named)) return named;
  }
  if (!home.empty() && is_folder(home + "/Pictures")) return home + "/Pictures";
  return "";
}

std::string local_time_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d-%H%M%S", &local);
  return text;
}

bool path_exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace velmic
