#include "machine/window/window_memory.h"

#include <filesystem>
#include <system_error>

#include "machine/host/output_file.h"

namespace velmic {

std::string window_memory_text(std::string_view program, const WindowLeft& left) {
  std::string text = "# " + std::string(program) +
                     ": the window as the last run left it, read with remember-window = yes.\n"
                     "# Written at the end of each such run; delete the file to forget it.\n";
  text += "window-size = " + std::to_string(left.size.width) + "x" + std::to_string(left.size.height) + "\n";
  if (left.position)
    text += "window-place = " + std::to_string(left.position->first) + "," +
            std::to_string(left.position->second) + "\n";
  text += std::string("fullscreen = ") + (left.fullscreen ? "yes" : "no") + "\n";
  return text;
}

std::string write_window_memory(const std::string& path, std::string_view program, const WindowLeft& left) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code ignored;  // a folder that cannot be made fails the open, which says why
  if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
  const std::string text = window_memory_text(program, left);
  OutputFile file;
  if (!file.open(path) || !file.write(text.data(), text.size()) || !file.commit()) return file.error();
  return "";
}

}  // namespace velmic
