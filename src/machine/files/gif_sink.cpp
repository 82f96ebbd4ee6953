#include "machine/files/gif_sink.h"

#include <system_error>
#include <vector>

namespace velmic {

std::unique_ptr<GifSink> GifSink::open(const std::string& path, std::string& error, CaptureSize size) {
  return start_recording<GifSink>(path, error, size);
}

bool GifSink::open_file(const std::string& path, std::string& error) {
  if (file_.open(path)) return true;
  error = file_.error();
  return false;
}

GifSink::GifSink(CaptureSize size) : encoder_(size), queue_([this](const Picture& p) { encode(p); }) {}

void GifSink::encode(const Picture& picture) {
  if (failed_) return;
  encoder_.add(picture);
  write_out();
}

bool GifSink::finish(std::string& error) {
  queue_.close();
  if (!failed_ && !encoder_.finish()) fail(file_.path() + ": no frame was shown");
  if (!failed_) write_out();
  if (!failed_ && !file_.commit()) fail(file_.error());
  error = error_;
  return !failed_;
}

void GifSink::write_out() {
  std::vector<uint8_t>& bytes = encoder_.bytes();
  if (!file_.write(bytes.data(), bytes.size())) fail(file_.error());
  bytes.clear();
}

void GifSink::fail(const std::string& message) {
  if (!failed_) error_ = message;
  failed_ = true;
  file_.discard();
}

}  // namespace velmic
