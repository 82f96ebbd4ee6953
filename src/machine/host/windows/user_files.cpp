#include "machine/host/user_files.h"

#include "machine/host/environment.h"

namespace velmic {

// From the process's environment (on Windows in UTF-8, the programs' code page).
std::string settings_file() { return settings_file_in(HostSystem::Windows, environment_value); }
std::string window_memory_file() { return window_memory_file_in(HostSystem::Windows, environment_value); }

}  // namespace velmic
