// --record: every frame shown, as an animated GIF that loops for ever (see
// gif_encoder.h for what it holds).
//
// Encoding runs on a thread of its own (frame_queue.h); the GIF goes to the
// file as it is encoded. Memory does not grow with the length of the
// recording: the queue's pictures, three images in the encoder and its
// tables, about 1.2 MB in all (at 4:3, the encoder's images are N x N times
// larger). At 4:3 the encoder keeps up with 70 frames a second up to N = 4
// (about 100 a second there, 30 at N = 8); beyond, the queue holds the
// frame loop back. After a failed write frames are ignored and the file is
// discarded; finish() reports it.
#pragma once

#include <memory>
#include <string>

#include "machine/common/sink.h"
#include "machine/files/frame_queue.h"
#include "machine/files/gif_encoder.h"
#include "machine/host/output_file.h"

namespace velmic {

class GifSink final : public FrameSink {
 public:
  static constexpr size_t QUEUE_FRAMES = FrameQueue::QUEUE_FRAMES;

  // Frames written at `size`. Null, with `error` set, when the file cannot
  // be written or the encoder's thread cannot start (open_recording checks
  // the name).
  static std::unique_ptr<GifSink> open(const std::string& path, std::string& error, CaptureSize size = {});
  explicit GifSink(CaptureSize size);
  bool open_file(const std::string& path, std::string& error);

  void frame(const Picture& picture) override { queue_.push(picture); }
  bool finish(std::string& error) override;  // an unfinished recording is discarded

 private:
  void encode(const Picture& picture);  // on the queue's thread
  void write_out();
  void fail(const std::string& message);

  OutputFile file_;
  GifEncoder encoder_;
  bool failed_ = false;
  std::string error_;
  FrameQueue queue_;  // last: its thread stops before the rest goes
};

}  // namespace velmic
