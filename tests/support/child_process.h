// A child process with an environment of the test's own, left running while
// the test drives it; its output goes to files.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace velmic::test {

class Child {
 public:
  Child(const std::string& path, const std::vector<std::string>& args, const std::vector<std::string>& env);
  ~Child();  // kills it if it still runs
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // The exit code (128 + signal when killed by one), or nothing when it is
  // still running after `timeout`; then it is killed.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  std::string out() const;
  std::string err() const;

 private:
  void poll_exit();

  std::string out_path_, err_path_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// This process's environment without the variables `replaced` names (each
// "NAME="), then `extra` ("NAME=value" each).
std::vector<std::string> environment_with(const std::vector<std::string>& replaced,
                                          const std::vector<std::string>& extra);

}  // namespace velmic::test
