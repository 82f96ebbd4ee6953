#include "machine/files/dump.h"

namespace velmic {

std::unique_ptr<DumpSink> DumpSink::open(const std::string& path, std::string& error) {
  auto sink = std::make_unique<DumpSink>();
  if (!sink->file_.open(path)) {
    error = sink->file_.error();
    return nullptr;
  }
  return sink;
}

void DumpSink::frame(const Picture& picture) {
  // A failed write closes the file; the error is reported by finish().
  file_.write(picture.pixels.data(), picture.pixels.size());
}

bool DumpSink::finish(std::string& error) {
  if (file_.commit()) return true;
  error = file_.error();
  return false;
}

}  // namespace velmic
