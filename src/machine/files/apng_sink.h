// --record NAME.png: every frame shown, as an animated PNG that loops for
// ever (see apng_encoder.h for what it holds), encoded on a thread of its
// own (frame_queue.h) and written whole once the run is over.
#pragma once

#include <memory>
#include <string>

#include "machine/common/sink.h"
#include "machine/files/apng_encoder.h"
#include "machine/files/frame_queue.h"
#include "machine/files/zlib_deflater.h"
#include "machine/host/output_file.h"

namespace velmic {

class ApngSink final : public FrameSink {
 public:
  // Frames written at `size`. Null, with `error` set, when the file cannot
  // be written or the encoder's thread cannot start.
  static std::unique_ptr<ApngSink> open(const std::string& path, std::string& error, CaptureSize size = {});
  explicit ApngSink(CaptureSize size);
  bool open_file(const std::string& path, std::string& error);

  void frame(const Picture& picture) override { queue_.push(picture); }
  bool finish(std::string& error) override;  // an unfinished recording is discarded

 private:
  void encode(const Picture& picture);  // on the queue's thread

  OutputFile file_;
  ZlibDeflater deflater_;
  ApngEncoder encoder_;
  std::string encode_error_;  // the encoder's thread's, read once it has ended
  FrameQueue queue_;          // last: its thread stops before the rest goes
};

}  // namespace velmic
