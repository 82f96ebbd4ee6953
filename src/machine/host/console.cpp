#include "machine/host/console.h"

#include <cstdio>

#include "machine/host/path.h"
#include "machine/host/standard_files.h"

namespace velmic {

std::string program_name(const char* argv0) {
  const std::string path = argv0 && *argv0 ? argv0 : "velmic";
  const std::string_view name = file_name_of(path);
  return name.empty() ? path : std::string(name);
}

bool end_text_line(bool line_open) {
  if (!line_open || !standard_files::output_is_terminal()) return line_open;
  std::fputs("\n", stdout);
  std::fflush(stdout);
  return false;
}

void print_message(const std::string& name, const std::string& message, bool line_open) {
  const bool new_line = line_open && standard_files::output_and_error_are_one();
  std::fprintf(stderr, "%s%s: %s\n", new_line ? "\n" : "", name.c_str(), message.c_str());
}

}  // namespace velmic
