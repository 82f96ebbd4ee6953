// The few file operations OutputFile needs that each system does its own
// way. Each one that fails sets errno, so that strerror() names the failure.
#pragma once

#include <cstdio>
#include <string>

namespace velmic::file_system {

// When `path` names something that exists and is no regular file (a pipe,
// a device such as /dev/null or NUL, a directory), sets `special` and opens
// it for writing in place (null when it cannot be). Otherwise clears
// `special` and returns null.
std::FILE* open_special(const std::string& path, bool& special);
// A new file beside `path`, open for writing. Where the system gives
// unnamed files (Linux's O_TMPFILE) it has no name, so that a run killed
// before the end leaves nothing behind, and `temp` is made empty; elsewhere
// its name (`path`.tmp-XXXXXX) goes into `temp`.
std::FILE* create_beside(const std::string& path, std::string& temp);
// Gives the unnamed `file` of create_beside() a name beside `path`, into
// `temp`; it must still be open.
bool name_beside(std::FILE* file, const std::string& path, std::string& temp);
// Everything written to `file` (flushed) is on the disk.
bool flush_to_disk(std::FILE* file);
// `from` takes the name `to` in one step, replacing the file there, for
// good once this returns.
bool replace(const std::string& from, const std::string& to);
void remove(const std::string& path);
// What ends a part of a path: "/"; on Windows "\\" and a drive's ":" too
// (path.h splits a path by them).
extern const char SEPARATORS[];

}  // namespace velmic::file_system
