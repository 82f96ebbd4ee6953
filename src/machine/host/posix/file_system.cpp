#include "machine/host/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "machine/host/path.h"

namespace velmic::file_system {

const char SEPARATORS[] = "/";

namespace {

std::FILE* stream_of(int fd) {
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) ::close(fd);
  return file;
}

std::string directory_of(const std::string& path) {
  const size_t start = path.size() - file_name_of(path).size();  // of the file's name
  return start == 0 ? "." : start == 1 ? "/" : path.substr(0, start - 1);
}

// The rename itself lasts once the directory holding it is on the disk.
// Best effort: the file is whole either way, under one name or the other.
void sync_directory_of(const std::string& path) {
  const int fd = ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The name an open descriptor has under /proc, which linkat() follows to the
// file even when it has no name of its own.
std::string proc_name_of(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// An unnamed file in the directory of `path` (Linux's O_TMPFILE), or -1 where
// the system or the file system has none, or /proc is not there to give it a
// name by at the end.
int create_unnamed_beside(const std::string& path) {
#ifdef O_TMPFILE
  const int fd = ::open(directory_of(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  if (::access(proc_name_of(fd).c_str(), F_OK) == 0) return fd;
  ::close(fd);
#else
  (void)path;
#endif
  return -1;
}

}  // namespace

std::FILE* open_special(const std::string& path, bool& special) {
  struct stat st {};
  special = ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
  if (!special) return nullptr;
  return stream_of(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
}

std::FILE* create_beside(const std::string& path, std::string& temp) {
  const int unnamed = create_unnamed_beside(path);
  if (unnamed >= 0) {
    temp.clear();
    ::fchmod(unnamed, 0644);
    return stream_of(unnamed);
  }
  temp = path + ".tmp-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    temp.clear();
    return nullptr;
  }
  ::fchmod(fd, 0644);
  return stream_of(fd);
}

bool name_beside(std::FILE* file, const std::string& path, std::string& temp) {
  // As mkstemp() picks names: tried until one is free.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t seed = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(::getpid()) << 32) ^
                  static_cast<uint64_t>(now.tv_sec);
  static const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::string from = proc_name_of(::fileno(file));
  for (int tries = 0; tries < 100; ++tries) {
    temp = path + ".tmp-";
    for (int i = 0; i < 6; ++i) {
      seed = seed * 6364136223846793005u + 1442695040888963407u;
      temp += LETTERS[(seed >> 33) % (sizeof LETTERS - 1)];
    }
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) break;
  }
  temp.clear();
  return false;
}

bool flush_to_disk(std::FILE* file) { return ::fsync(::fileno(file)) == 0; }

bool replace(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return false;
  sync_directory_of(to);
  return true;
}

void remove(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace velmic::file_system
