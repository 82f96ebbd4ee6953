// Where the settings file and the window's memory are, on each system, from
// a fake environment.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "machine/host/user_files.h"

namespace velmic {
namespace {

// One environment and the two paths it must lead to. An empty path means the system offers no
// usable place.
struct PlaceCase {
  HostSystem system;
  std::map<std::string, std::string> environment;
  const char* settings;
  const char* memory;
};

const PlaceCase PLACE_CASES[] = {
    {HostSystem::Posix, {{"HOME", "/home/ala"}}, "/home/ala/.config/velmic/velmic.conf",
     "/home/ala/.local/state/velmic/window.conf"},
    {HostSystem::Posix,
     {{"HOME", "/home/ala"}, {"XDG_CONFIG_HOME", "/etc/ala"}, {"XDG_STATE_HOME", "/var/ala/"}},
     "/etc/ala/velmic/velmic.conf", "/var/ala/velmic/window.conf"},
    // A relative XDG directory is to be ignored, and so is a relative home.
    {HostSystem::Posix, {{"HOME", "/home/ala"}, {"XDG_CONFIG_HOME", "conf"}}, "/home/ala/.config/velmic/velmic.conf",
     "/home/ala/.local/state/velmic/window.conf"},
    {HostSystem::Posix, {{"HOME", "ala"}}, "", ""},
    {HostSystem::Posix, {}, "", ""},
    {HostSystem::Windows,
     {{"APPDATA", "C:\\Users\\Ala\\AppData\\Roaming"}, {"LOCALAPPDATA", "C:\\Users\\Ala\\AppData\\Local"},
      {"HOME", "/home/ala"}, {"XDG_CONFIG_HOME", "/etc/ala"}},
     "C:\\Users\\Ala\\AppData\\Roaming\\velmic\\velmic.conf", "C:\\Users\\Ala\\AppData\\Local\\velmic\\window.conf"},
    {HostSystem::Windows, {{"APPDATA", "D:\\"}}, "D:\\velmic\\velmic.conf", "D:\\velmic\\window.conf"},
    {HostSystem::Windows, {{"HOME", "/home/ala"}}, "", ""},
};

TEST(UserFiles, EachSystemsPlaceFromItsEnvironment) {
  for (const PlaceCase& c : PLACE_CASES) {
    // A variable that is not set reads as an empty string, so the functions under test see no
    // difference between unset and empty.
    const auto environment = [&](const char* name) {
      const auto it = c.environment.find(name);
      return it == c.environment.end() ? std::string() : it->second;
    };
    // The system is an argument, not the one the test was built for, so every build checks both
    // sets of rules.
    EXPECT_EQ(settings_file_in(c.system, environment), c.settings);
    EXPECT_EQ(window_memory_file_in(c.system, environment), c.memory);
  }
}

}  // namespace
}  // namespace velmic
