/*
 * Carries pictures from the frame loop to the encoder's thread and keeps the first failure there
 * as text, since that thread has no caller to return it to; finish() closes the queue before it
 * reads that text.
 */
#include "machine/files/apng_sink.h"

#include <system_error>
#include <vector>

namespace velmic {

std::unique_ptr<ApngSink> ApngSink::open(const std::string& path, std::string& error, CaptureSize size) {
  return start_recording<ApngSink>(path, error, size);
}

bool ApngSink::open_file(const std::string& path, std::string& error) {
  if (file_.open(path)) return true;
  error = file_.error();
  return false;
}

ApngSink::ApngSink(CaptureSize size) : encoder_(deflater_, size), queue_([this](const Picture& p) { encode(p); }) {}

void ApngSink::encode(const Picture& picture) {
  std::string error;
  if (!encoder_.add(picture, error) && encode_error_.empty()) encode_error_ = file_.path() + ": " + error;
}

bool ApngSink::finish(std::string& error) {
  // Joins the worker, so encoder_ and encode_error_ belong to this thread alone from here on.
  queue_.close();
  std::vector<uint8_t> png;
  if (encode_error_.empty() && !encoder_.finish(png)) encode_error_ = file_.path() + ": no frame was shown";
  if (encode_error_.empty() && file_.write(png.data(), png.size()) && file_.commit()) return true;
  error = encode_error_.empty() ? file_.error() : encode_error_;
  file_.discard();
  return false;
}

}  // namespace velmic
