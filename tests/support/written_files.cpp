#include "written_files.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>

#include "run_process.h"

namespace velmic::test {

std::string written(const std::string& name, const std::string& text) {
  const std::string path = fresh_path(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string full_device(const std::string& name) {
  const std::string path = fresh_path(name);
  struct stat full {};
  if (stat("/dev/full", &full) == 0 && mknod(path.c_str(), S_IFCHR | 0666, full.st_rdev) == 0) {
    // A file system mounted nodev has the node but will not open it.
    if (std::ofstream(path).is_open()) return path;
    std::filesystem::remove(path);
  }
  std::filesystem::create_symlink("/dev/full", path);
  return path;
}

std::string own_fifo(const std::string& name) {
  const std::string path = fresh_path(name);
  mkfifo(path.c_str(), 0600);
  return path;
}

bool leftover_temporaries(const std::string& path) {
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
    if (e.path().filename().string().find(".tmp-") != std::string::npos) return true;
  return false;
}

bool whole_png(const std::string& data) {
  static const std::string signature("\x89PNG\r\n\x1a\n", 8);
  static const std::string iend("\0\0\0\0IEND\xae\x42\x60\x82", 12);
  return data.size() > 20 && data.compare(0, 8, signature) == 0 && data.compare(data.size() - 12, 12, iend) == 0;
}

}  // namespace velmic::test
