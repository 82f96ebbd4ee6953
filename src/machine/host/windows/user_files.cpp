#include <cstdlib>

#include "machine/host/user_files.h"

namespace velmic {

namespace {

// The process's environment (on Windows in UTF-8, the programs' code page).
std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::string settings_file() { return settings_file_in(HostSystem::Windows, variable); }
std::string window_memory_file() { return window_memory_file_in(HostSystem::Windows, variable); }

}  // namespace velmic
