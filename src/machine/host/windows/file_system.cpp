#include "machine/host/file_system.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>

namespace velmic::file_system {

const char SEPARATORS[] = "/\\:";

namespace {

// The system's error as errno, for strerror(): the failures a file of ours
// can meet, named as the C library names them.
void set_errno_from(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: errno = ENOENT; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: errno = EACCES; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: errno = EEXIST; break;
    case ERROR_FILENAME_EXCED_RANGE: errno = ENAMETOOLONG; break;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: errno = EINVAL; break;
    case ERROR_DIRECTORY: errno = ENOTDIR; break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: errno = ENOMEM; break;
    default: errno = EIO; break;
  }
}

// A path for the system's wide calls. The command line comes in the
// process's code page (UTF-8, by the programs' manifest), and so does every
// path made from it.
std::wstring wide(const std::string& path) {
  const int size = static_cast<int>(path.size());
  const int n = MultiByteToWideChar(CP_ACP, 0, path.data(), size, nullptr, 0);
  std::wstring text(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path.data(), size, text.data(), n);
  return text;
}

// A stream on an open handle, or null (and the handle closed).
std::FILE* stream_of(HANDLE handle) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "wb");
  if (file == nullptr) _close(fd);
  return file;
}

// Opens `path` for writing as `disposition` says; others may read it
// meanwhile.
HANDLE open_for_writing(const std::string& path, DWORD disposition, DWORD share = FILE_SHARE_READ) {
  return CreateFileW(wide(path).c_str(), GENERIC_WRITE, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::FILE* open_special(const std::string& path, bool& special) {
  special = false;
  const DWORD attributes = GetFileAttributesW(wide(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    special = true;
    errno = EISDIR;
    return nullptr;
  }
  // A device (NUL, CON) or a pipe is told from a file by its handle's type.
  // None there, or one this cannot open: the temporary's way finds out.
  const HANDLE handle = open_for_writing(path, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  if (GetFileType(handle) == FILE_TYPE_DISK) {
    CloseHandle(handle);
    return nullptr;
  }
  special = true;
  return stream_of(handle);
}

std::FILE* create_beside(const std::string& path, std::string& temp) {
  // As mkstemp() does: names tried until one is free.
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  uint32_t name = static_cast<uint32_t>(now.QuadPart) ^ (GetCurrentProcessId() << 12);
  for (int tries = 0; tries < 100; ++tries, name = name * 1664525u + 1013904223u) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".tmp-%06x", static_cast<unsigned>(name >> 8));
    temp = path + suffix;
    const HANDLE handle = open_for_writing(temp, CREATE_NEW);
    if (handle != INVALID_HANDLE_VALUE) return stream_of(handle);
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS) {
      set_errno_from(error);
      break;
    }
  }
  temp.clear();
  return nullptr;
}

// Windows has no unnamed files: create_beside() always names its file.
bool name_beside(std::FILE*, const std::string&, std::string& temp) {
  temp.clear();
  errno = ENOSYS;
  return false;
}

bool flush_to_disk(std::FILE* file) {
  if (FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))))) return true;
  set_errno_from(GetLastError());
  return false;
}

bool replace(const std::string& from, const std::string& to) {
  if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  set_errno_from(GetLastError());
  return false;
}

void remove(const std::string& path) { DeleteFileW(wide(path).c_str()); }

}  // namespace velmic::file_system
