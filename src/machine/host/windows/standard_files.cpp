#include "machine/host/standard_files.h"

#include <windows.h>

namespace velmic::standard_files {

namespace {

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

// The C library's isatty() is true of NUL as well: only a console has a
// console mode.
bool output_is_terminal() { return is_console(GetStdHandle(STD_OUTPUT_HANDLE)); }

// A process has one console; files are told apart by their volume and
// index. (Two ends of one pipe cannot be: they count as two.)
bool output_and_error_are_one() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), err = GetStdHandle(STD_ERROR_HANDLE);
  if (is_console(out) && is_console(err)) return true;
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  return GetFileInformationByHandle(out, &a) && GetFileInformationByHandle(err, &b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace velmic::standard_files
