/*
 * Starts a program with its output sent to files and follows it by pid until it is reaped. The
 * exit status can be collected only once, so it is kept in status_, and no kill or waitpid follows
 * once that is set: the system may have given the pid to another process.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "run_process.h"

extern char** environ;

namespace velmic::test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

Child::Child(const std::string& path, const std::vector<std::string>& args, const std::vector<std::string>& env) {
  static int serial = 0;  // each child's output files its own
  const std::string name = "child-" + std::to_string(++serial);
  out_path_ = fresh_path(name + ".out");
  err_path_ = fresh_path(name + ".err");
  SpawnStrings argv(path, args);
  SpawnStrings envp(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attr;
  init_unblocked_attributes(attr);
  // After a failed spawn running() is false and wait() returns nothing at once. The pid_ > 0 tests
  // matter then: kill(-1, ...) would signal every process this one may signal.
  if (posix_spawn(&pid_, path.c_str(), &actions, &attr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
}

Child::~Child() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    // Reaps the killed child, which would otherwise stay a zombie while the tests run.
    waitpid(pid_, nullptr, 0);
  }
}

bool Child::running() {
  poll_exit();
  return pid_ > 0 && !status_;
}

std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (running() && Clock::now() < end) std::this_thread::sleep_for(5ms);
  // Polls once more, so a child that ended during the last sleep still counts. Exit code 3 gives
  // 3; death by SIGKILL (9) gives 137.
  if (!running() && status_) return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : 128 + WTERMSIG(*status_);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    // Kept so that a later wait() returns this status instead of nothing.
    status_ = status;
  }
  return std::nullopt;
}

std::string Child::out() const { return read_file(out_path_); }
std::string Child::err() const { return read_file(err_path_); }

void Child::poll_exit() {
  int status = 0;
  // With WNOHANG waitpid returns 0 while the child runs, which leaves status_ empty.
  if (pid_ > 0 && !status_ && waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
}

std::vector<std::string> environment_with(const std::vector<std::string>& replaced,
                                          const std::vector<std::string>& extra) {
  std::vector<std::string> names = replaced;
  // Keeps the "=": "A=1" drops the inherited "A=..." but not "AB=...". An entry without "=" would
  // give an empty name, which matches every variable.
  for (const std::string& var : extra) names.push_back(var.substr(0, var.find('=') + 1));
  const auto inherited = [&](const std::string& var) {
    for (const std::string& name : names)
      if (var.rfind(name, 0) == 0) return false;
    return true;
  };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (inherited(*e)) env.push_back(*e);
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

}  // namespace velmic::test
