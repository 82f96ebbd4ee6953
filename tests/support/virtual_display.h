// A virtual X server for tests that need a display.
#pragma once

#include <string>
#include <sys/types.h>

namespace velmic::test {

std::string find_in_path(const std::string& name);  // "" when not found

// Xvfb on a display number it picks itself (-displayfd), so that tests can
// run side by side. Stopped when the object goes.
class VirtualDisplay {
 public:
  VirtualDisplay() = default;
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  ~VirtualDisplay();

  // False, with `why`, when no Xvfb can be started here. `screen` is
  // WIDTHxHEIGHTxDEPTH.
  bool start(std::string& why, const std::string& screen = "1280x1024x24");
  const std::string& name() const { return name_; }  // ":N"

 private:
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace velmic::test
