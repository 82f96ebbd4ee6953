// A program on a pseudo-terminal whose other side the test holds: it reads
// what the program draws, as slowly as it likes, types into it, and can hang
// up.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace velmic::test {

class PtyRun {
 public:
  // `controlling`: the terminal is the program's controlling terminal, so
  // that a hang-up also sends it SIGHUP.
  PtyRun(const std::string& program, const std::vector<std::string>& args, int cols, int rows, bool controlling);
  ~PtyRun();
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  pid_t pid() const { return pid_; }
  // Reads at most `max` bytes of what the program wrote, waiting up to `wait`.
  size_t read_some(size_t max, std::chrono::milliseconds wait = std::chrono::milliseconds(0));
  // Reads whatever comes for `duration`.
  void read_for(std::chrono::milliseconds duration);
  void type(const std::string& bytes);
  void hang_up();  // closes this side: the program's terminal is gone
  // Reads everything until the program ends; its exit code, or none after `timeout`.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  const std::string& out() const { return out_; }
  // What was read since the last take, for runs too long to keep it all.
  std::string take_out();
  // The terminal's modes now (read on the side the program holds), and as
  // they were before it started; none when they cannot be read.
  std::optional<termios> modes() const;
  const std::optional<termios>& modes_before() const { return modes_before_; }

 private:
  std::string slave_;
  std::optional<termios> modes_before_;
  int master_ = -1;
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string out_;
};

}  // namespace velmic::test
