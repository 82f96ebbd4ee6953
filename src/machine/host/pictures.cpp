/*
 * Reads the pictures folder out of the text of user-dirs.dirs, line by line, without running a
 * shell or looking at the disk.
 */
#include "machine/host/pictures.h"

namespace velmic {

namespace {

std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string pictures_dir_of(std::string_view user_dirs, const std::string& home) {
  constexpr std::string_view KEY = "XDG_PICTURES_DIR=";
  std::string found;
  while (!user_dirs.empty()) {
    const size_t end = user_dirs.find('\n');
    // Without a line end left, `end` is npos and substr() takes the rest, so an unterminated last
    // line counts too.
    const std::string_view line = trimmed(user_dirs.substr(0, end));
    user_dirs = end == std::string_view::npos ? std::string_view{} : user_dirs.substr(end + 1);
    if (line.substr(0, KEY.size()) != KEY) continue;
    std::string_view value = line.substr(KEY.size());
    // The size test comes first: a lone quote would pass as both front and back.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    // With home /home/u, "$HOME/Pics" loses its quotes here, then its first five characters, and
    // gives /home/u/Pics.
    value = value.substr(1, value.size() - 2);
    // The last assignment wins, as in the shell.
    if (value.substr(0, 6) == "$HOME/" || value == "$HOME") found = home + std::string(value.substr(5));
    else if (!value.empty() && value.front() == '/') found = std::string(value);
    else found.clear();
  }
  return found;
}

}  // namespace velmic
