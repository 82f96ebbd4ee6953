#include "run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

extern char** environ;

namespace velmic::test {

namespace {

// No process of the tests (this one, and every one it starts: they inherit
// the limit) writes a regular file past this, so that a faulty program that
// writes for ever fails (EFBIG, SIGXFSZ) instead of filling the disk. The
// largest file a test writes is a few tens of megabytes.
constexpr rlim_t FILE_SIZE_LIMIT = rlim_t{512} << 20;

[[maybe_unused]] const bool file_size_bounded = [] {
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= FILE_SIZE_LIMIT) return true;
  limit.rlim_cur = FILE_SIZE_LIMIT;
  return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}();

// This run's test folder, removed with everything in it when the process
// ends (VELMIC_KEEP_TEST_FILES set keeps it, and names it on standard
// error). A child made by fork() that ends through exit() leaves it alone.
class TestFolder {
 public:
  TestFolder() : owner_(getpid()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmic-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TestFolder() {
    if (getpid() != owner_ || path_.empty()) return;
    const char* keep = std::getenv("VELMIC_KEEP_TEST_FILES");
    if (keep && *keep) {
      std::fprintf(stderr, "test files kept in %s\n", path_.c_str());
      return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  pid_t owner_;
  std::filesystem::path path_;
};

}  // namespace

bool file_size_limited() { return file_size_bounded; }

ProcessResult run_process(const std::string& path, const std::vector<std::string>& args, int timeout_ms,
                          int signal, int signal_after_ms) {
  std::vector<SignalAt> signals;
  if (signal != 0) signals.push_back({signal, signal_after_ms});
  return run_process(path, args, timeout_ms, signals);
}

ProcessResult run_process(const std::string& path, const std::vector<std::string>& args, int timeout_ms,
                          const std::vector<SignalAt>& signals) {
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawnattr_t attr;
  init_unblocked_attributes(attr);
  SpawnStrings argv(path, args);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(out_pipe[1]);
  close(err_pipe[1]);
  ProcessResult result;
  if (spawned != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    return result;
  }
  const auto start = std::chrono::steady_clock::now();
  const auto since_start = [&] {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  };
  size_t next_signal = 0;  // the first of `signals` not yet sent
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_fds = 2;
  while (open_fds > 0) {
    const int elapsed = since_start();
    while (next_signal < signals.size() && elapsed >= signals[next_signal].after_ms)
      kill(pid, signals[next_signal++].number);
    if (elapsed >= timeout_ms) {
      kill(pid, SIGKILL);
      break;
    }
    int wait_ms = 10;
    if (next_signal < signals.size()) wait_ms = std::clamp(signals[next_signal].after_ms - elapsed, 0, wait_ms);
    if (poll(fds, 2, wait_ms) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[65536];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
      else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  for (auto& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  result.elapsed_ms = since_start();
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

void init_unblocked_attributes(posix_spawnattr_t& attr) {
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  // And the signals the program handles as the system gives them, whatever
  // the test (or what started it) ignores.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, SIGALRM}) sigaddset(&defaults, number);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

SpawnStrings::SpawnStrings(std::vector<std::string> strings) : strings_(std::move(strings)) {
  for (auto& s : strings_) pointers_.push_back(s.data());
  pointers_.push_back(nullptr);
}

SpawnStrings::SpawnStrings(const std::string& path, const std::vector<std::string>& args)
    : SpawnStrings([&] {
        std::vector<std::string> all{path};
        all.insert(all.end(), args.begin(), args.end());
        return all;
      }()) {}

std::string quoted(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += "'" + a + "' ";
  return s;
}

std::string temp_path(const std::string& name) {
  static const TestFolder folder;
  return (folder.path() / name).string();
}

std::string fresh_path(const std::string& name) {
  const std::string path = temp_path(name);
  std::filesystem::remove_all(path);
  return path;
}

std::string read_file(const std::string& path) {
  // In one read: byte by byte, dumps of hundreds of frames take seconds in
  // the unoptimised sanitizer build.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return std::move(all).str();
}

}  // namespace velmic::test
