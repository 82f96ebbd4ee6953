/*
 * Tells the rest of the program about the Windows desktop: its pictures folder, the local time and
 * whether a path exists. Paths are UTF-8 strings on the outside and UTF-16 in the system's calls,
 * with wide() and narrow() converting between them.
 */
#include "machine/host/desktop.h"

#include <windows.h>
#include <shlobj.h>

#include <ctime>

#include "machine/host/pictures.h"

namespace velmic {

// A program runs on the desktop of the session it was started in, which
// needs no naming.
std::string desktop_window_systems() { return "windows"; }
std::string desktop_named() { return ""; }
std::string why_no_desktop() { return "no desktop"; }

}  // namespace velmic

namespace velmic {

namespace {

std::wstring wide(const std::string& text) {
  // Length -1 counts the terminating null too, and the last resize drops it: "abc" gives n = 4,
  // then size 3. On failure the single placeholder character keeps that resize from going below
  // zero.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
  out.resize(out.size() - 1);
  return out;
}

std::string narrow(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return "";
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(out.size() - 1);
  return out;
}

}  // namespace

std::string pictures_folder() {
  PWSTR path = nullptr;
  std::string folder;
  if (SHGetKnownFolderPath(FOLDERID_Pictures, 0, nullptr, &path) == S_OK) folder = narrow(path);
  // Freed whether or not the call succeeded; a null pointer is ignored.
  CoTaskMemFree(path);
  const DWORD attributes = folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide(folder).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return "";
  return folder;
}

std::string local_time_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_s(&local, &now);
  // The stamp's 17 characters and null fit, and it has no colons, which Windows file names forbid.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d-%H%M%S", &local);
  return text;
}

bool path_exists(const std::string& path) { return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace velmic
