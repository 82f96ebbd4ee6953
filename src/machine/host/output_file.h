// A file written whole or not at all.
//
// Data goes to a temporary file beside the target, which replaces the target
// only once everything was written and flushed to the disk; on failure the temporary is
// removed and an existing target is left as it was. Where the system gives
// unnamed files (Linux's O_TMPFILE) the temporary has no name until it is
// whole, so that a killed run leaves nothing behind; elsewhere it is named
// TARGET.tmp-XXXXXX from the start. Targets that are not regular files (a
// pipe, /dev/null, /dev/full, NUL) are written in place.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace velmic {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // an uncommitted file is discarded

  // Opens the file for writing; false with error() set when it cannot be.
  bool open(const std::string& path);
  bool write(const void* data, size_t size);
  // Flushes and moves the file into place; false with error() set on failure.
  bool commit();
  void discard();

  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  bool fail(const std::string& what);

  std::string path_;
  bool replacing_ = false;  // written beside the target, not in place
  std::string temp_;        // the temporary's name; empty while it has none
  std::FILE* file_ = nullptr;
  std::string error_;
};

}  // namespace velmic
