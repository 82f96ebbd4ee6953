// Runs a program of the project with arguments and collects what it printed.
#pragma once

#include <spawn.h>

#include <string>
#include <vector>

namespace velmic::test {

struct ProcessResult {
  int exit_code = -1;  // 128 + signal when killed by one
  std::string out, err;
  int elapsed_ms = 0;  // from the start until the process had ended
};

// A signal to send while the process runs.
struct SignalAt {
  int number;
  int after_ms;  // after the start; signals due at the same time go back to back
};

// Runs `path` with `args`; `signal_after_ms` > 0 sends `signal` that long
// after the start. Killed after `timeout_ms`.
ProcessResult run_process(const std::string& path, const std::vector<std::string>& args,
                          int timeout_ms = 60000, int signal = 0, int signal_after_ms = 0);
// The same with any number of signals, each sent once in the order given.
ProcessResult run_process(const std::string& path, const std::vector<std::string>& args, int timeout_ms,
                          const std::vector<SignalAt>& signals);

// Spawn attributes that give the child an empty signal mask, whatever the
// test thread blocks (the program must see its break signals), and the
// default actions of the signals the program takes care of.
void init_unblocked_attributes(posix_spawnattr_t& attr);

// What posix_spawn takes: the strings given as C strings, a null after the
// last; it keeps its own copies, so the pointers live as long as it does.
class SpawnStrings {
 public:
  explicit SpawnStrings(std::vector<std::string> strings);
  SpawnStrings(const std::string& path, const std::vector<std::string>& args);  // an argv
  char* const* data() { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

// Whether this process and those it starts write no regular file of more
// than 512 MiB (RLIMIT_FSIZE, set when the tests start).
bool file_size_limited();

// The arguments each in single quotes, for a failure's message.
std::string quoted(const std::vector<std::string>& args);

// A path in this run's test folder (in TMPDIR), which is removed when the
// test process ends.
std::string temp_path(const std::string& name);
std::string fresh_path(const std::string& name);  // the same, with nothing at it yet
std::string read_file(const std::string& path);   // the whole file, "" if none

}  // namespace velmic::test
