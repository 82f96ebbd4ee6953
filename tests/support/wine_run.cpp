#include "wine_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "run_process.h"
#include "virtual_display.h"

extern char** environ;

namespace velmic::test {

namespace {

std::string windows_build() {
  const char* build = std::getenv("VELMIC_WINDOWS_BUILD");
  return build ? build : "";
}

// Runs `path` with nothing of the test's open (its standard files are
// /dev/null) and waits for it; false when it did not run or failed.
bool run_detached(const std::string& path, const std::vector<std::string>& args) {
  SpawnStrings argv(path, args);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  init_unblocked_attributes(attr);
  pid_t pid = -1;
  const bool spawned = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  int status = 0;
  return spawned && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::string windows_program(Variant variant, std::string& why) {
  const std::string build = windows_build();
  if (build.empty()) {
    why = "no Windows build (VELMIC_WINDOWS_BUILD is not set; scripts/test_windows.sh sets it)";
    return "";
  }
  const std::string program = build + "/tests/velmic-" + (variant == Variant::A ? "a" : "b");
  if (access(program.c_str(), X_OK) != 0) {
    why = program + " is not there (a Windows build with its tests makes it)";
    return "";
  }
  return program;
}

WineServer::WineServer(const std::string& display) {
  // The prefix the programs' wrappers give scripts/wine.sh.
  setenv("WINEPREFIX", (windows_build() + "/wine").c_str(), 1);
  if (display.empty()) unsetenv("DISPLAY");
  else setenv("DISPLAY", display.c_str(), 1);
  const std::string wineserver = find_in_path("wineserver");
  run_detached(wineserver, {"--wait"});        // an older server ends first
  run_detached(wineserver, {"--persistent"});  // until the destructor
  // The first program starts Wine's own services and the desktop.
  std::string why;
  run_detached(windows_program(Variant::A, why), {"--help"});
}

WineServer::~WineServer() { run_detached(find_in_path("wineserver"), {"--kill"}); }

}  // namespace velmic::test
