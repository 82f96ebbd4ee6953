#include "machine/host/standard_files.h"

#include <sys/stat.h>
#include <unistd.h>

namespace velmic::standard_files {

bool output_is_terminal() { return isatty(STDOUT_FILENO); }

bool output_and_error_are_one() {
  struct stat out {}, err {};
  return fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 && out.st_dev == err.st_dev &&
         out.st_ino == err.st_ino;
}

}  // namespace velmic::standard_files
