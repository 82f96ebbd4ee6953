#include "machine/host/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmic {

namespace {

// The rename itself lasts once the directory holding it is on the disk.
// Best effort: the file is whole either way, under one name or the other.
void sync_directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::fail(const std::string& what) {
  if (error_.empty()) error_ = path_ + ": " + what + ": " + std::strerror(errno);
  discard();
  return false;
}

bool OutputFile::open(const std::string& path) {
  discard();
  path_ = path;
  error_.clear();
  if (path.empty()) {
    errno = ENOENT;
    return fail("cannot write");
  }
  struct stat st {};
  const bool special = ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
  int fd = -1;
  if (special) {
    fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  } else {
    temp_ = path + ".tmp-XXXXXX";
    fd = ::mkostemp(temp_.data(), O_CLOEXEC);
    if (fd < 0) temp_.clear();
    else ::fchmod(fd, 0644);
  }
  if (fd < 0) return fail("cannot write");
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    ::close(fd);
    return fail("cannot write");
  }
  return true;
}

bool OutputFile::write(const void* data, size_t size) {
  if (file_ == nullptr) return false;
  if (size != 0 && std::fwrite(data, 1, size, file_) != size) return fail("write failed");
  return true;
}

bool OutputFile::commit() {
  if (file_ == nullptr) return false;
  std::FILE* f = file_;
  file_ = nullptr;
  // A buffered write may have failed without telling us: the stream's
  // error flag is the only trace of it.
  bool flushed = std::fflush(f) == 0 && !std::ferror(f);
  // On the disk before it takes the target's name: a power cut after the
  // rename must not leave the name on a file the disk never got.
  if (flushed && !temp_.empty()) flushed = ::fsync(::fileno(f)) == 0;
  const int saved = errno;
  const bool closed = std::fclose(f) == 0;
  if (!flushed || !closed) {
    errno = flushed ? errno : saved;
    return fail("write failed");
  }
  if (!temp_.empty()) {
    if (::rename(temp_.c_str(), path_.c_str()) != 0) return fail("cannot replace");
    temp_.clear();
    sync_directory_of(path_);
  }
  return true;
}

void OutputFile::discard() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

}  // namespace velmic
