#include "machine/host/output_file.h"

#include <cerrno>
#include <cstring>

#include "machine/host/file_system.h"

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
  bool special = false;
  file_ = file_system::open_special(path, special);
  replacing_ = !special;
  if (!special) file_ = file_system::create_beside(path, temp_);
  if (file_ == nullptr) return fail("cannot write");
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
  if (flushed && replacing_) flushed = file_system::flush_to_disk(f);
  // An unnamed temporary is given a name beside the target while it is
  // still open, whole; the rename then puts it in place in one step.
  const bool named = !flushed || !replacing_ || !temp_.empty() || file_system::name_beside(f, path_, temp_);
  const int saved = errno;
  const bool closed = std::fclose(f) == 0;
  if (!flushed || !named || !closed) {
    errno = flushed && named ? errno : saved;
    return fail(named ? "write failed" : "cannot replace");
  }
  if (replacing_) {
    if (!file_system::replace(temp_, path_)) return fail("cannot replace");
    temp_.clear();
    replacing_ = false;
  }
  return true;
}

void OutputFile::discard() {
  if (file_ != nullptr) {
    std::fclose(file_);  // an unnamed temporary is gone with it
    file_ = nullptr;
  }
  replacing_ = false;
  if (!temp_.empty()) {
    file_system::remove(temp_);
    temp_.clear();
  }
}

}  // namespace velmic
