#include "machine/host/console.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace velmic {

namespace {

bool same_file(int a, int b) {
  struct stat sa {}, sb {};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

std::string program_name(const char* argv0) {
  const std::string path = argv0 && *argv0 ? argv0 : "velmic";
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || slash + 1 == path.size() ? path : path.substr(slash + 1);
}

bool end_text_line(bool line_open) {
  if (!line_open || !isatty(STDOUT_FILENO)) return line_open;
  std::fputs("\n", stdout);
  std::fflush(stdout);
  return false;
}

void print_message(const std::string& name, const std::string& message, bool line_open) {
  const bool new_line = line_open && same_file(STDOUT_FILENO, STDERR_FILENO);
  std::fprintf(stderr, "%s%s: %s\n", new_line ? "\n" : "", name.c_str(), message.c_str());
}

}  // namespace velmic
