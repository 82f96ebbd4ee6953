#include "machine/host/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace velmic {

namespace {

// A descriptor of 0, 1 and 2 that the caller left closed is opened on
// /dev/null (the lowest free descriptor is the one taken), so that no file
// the program opens takes its place and gets standard output's bytes.
void open_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // Not this one after all (it cannot be, 0..fd-1 being open): let it go.
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

}  // namespace

void prepare_process() {
  open_standard_descriptors();
  std::signal(SIGXFSZ, SIG_IGN);
  // A reader that goes away (a pipe to `head`, a closed socket) makes the
  // write fail with EPIPE instead of ending the process before its files
  // are finished.
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace velmic
