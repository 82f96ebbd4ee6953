// --record: every frame shown, as an animated GIF that loops for ever (see
// gif_encoder.h for what it holds).
//
// Encoding runs on a thread of its own, fed through a bounded queue: the
// frame loop only copies the frame into the queue, and waits only when the
// encoder is a whole queue behind. Memory does not grow with the length of
// the recording: QUEUE_FRAMES copies in the queue, three images in the
// encoder and its tables, about 1.2 MB in all (at 4:3, the encoder's images
// are N x N times larger); the GIF goes to the file as it is encoded. At
// 4:3 the encoder keeps up with 70 frames a second up to N = 4 (about 100
// a second there, 30 at N = 8); beyond, the queue holds the frame loop back.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "machine/files/gif_encoder.h"
#include "machine/common/sink.h"

namespace velmic {

class GifSink final : public FrameSink {
 public:
  static constexpr size_t QUEUE_FRAMES = 16;

  // Frames written at `size`. Null, with `error` set, when the file cannot
  // be written (open_recording checks the name).
  static std::unique_ptr<GifSink> open(const std::string& path, std::string& error, CaptureSize size = {});
  explicit GifSink(std::unique_ptr<GifEncoder> encoder);
  ~GifSink() override;  // an unfinished recording is discarded

  void frame(const Picture& picture) override;
  bool finish(std::string& error) override;

 private:
  void encode_queued_frames();  // the encoder thread

  std::unique_ptr<GifEncoder> encoder_;
  std::vector<Picture> queue_;  // a ring of QUEUE_FRAMES slots
  size_t first_ = 0;              // slot of the oldest frame not yet encoded
  size_t queued_ = 0;             // frames waiting, from first_ on
  bool closing_ = false;          // no more frames will come
  std::mutex mutex_;              // guards first_, queued_, closing_
  std::condition_variable ready_;  // a frame was queued, or closing_ set
  std::condition_variable room_;   // a slot was freed
  std::thread worker_;
};

}  // namespace velmic
