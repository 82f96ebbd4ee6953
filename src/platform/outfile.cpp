#include "platform/outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmic {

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
  // A library writing through stream() may have lost data without telling
  // us: the stream's error flag is the only trace of it.
  const bool flushed = std::fflush(f) == 0 && !std::ferror(f);
  const int saved = errno;
  const bool closed = std::fclose(f) == 0;
  if (!flushed || !closed) {
    errno = flushed ? errno : saved;
    return fail("write failed");
  }
  if (!temp_.empty()) {
    if (::rename(temp_.c_str(), path_.c_str()) != 0) return fail("cannot replace");
    temp_.clear();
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
