#include "machine/host/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The rename itself lasts once the directory holding it is on the disk.
// Best effort: the file is whole either way, under one name or the other.
void sync_directory_of(const std::string& path) {
  const size_t start = path.size() - file_name_of(path).size();  // of the file's name
  const std::string dir = start == 0 ? "." : start == 1 ? "/" : path.substr(0, start - 1);
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::FILE* open_special(const std::string& path, bool& special) {
  struct stat st {};
  special = ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
  if (!special) return nullptr;
  return stream_of(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
}

std::FILE* create_beside(const std::string& path, std::string& temp) {
  temp = path + ".tmp-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    temp.clear();
    return nullptr;
  }
  ::fchmod(fd, 0644);
  return stream_of(fd);
}

bool flush_to_disk(std::FILE* file) { return ::fsync(::fileno(file)) == 0; }

bool replace(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return false;
  sync_directory_of(to);
  return true;
}

void remove(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace velmic::file_system
