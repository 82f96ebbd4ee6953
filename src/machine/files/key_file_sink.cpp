#include "machine/files/key_file_sink.h"

namespace velmic {

std::unique_ptr<KeyFileSink> KeyFileSink::open(const std::string& path, const std::string& program,
                                               std::string& error) {
  auto sink = std::make_unique<KeyFileSink>();
  const std::string header = KeyFileText::header(program);
  if (!sink->file_.open(path) || !sink->file_.write(header.data(), header.size())) {
    error = sink->file_.error();
    return nullptr;
  }
  return sink;
}

void KeyFileSink::frame(const Picture&) { write(text_.frame_shown()); }
void KeyFileSink::key(uint64_t frame, uint8_t scan) { write(text_.key(frame, scan)); }
void KeyFileSink::ended_from_outside(uint64_t frame) { write(text_.ended_from_outside(frame)); }

bool KeyFileSink::finish(std::string& error) {
  write(text_.finish());
  if (file_.commit()) return true;
  error = file_.error();
  return false;
}

}  // namespace velmic
