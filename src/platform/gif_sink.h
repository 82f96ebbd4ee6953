// --record: every frame shown, as an animated GIF that loops for ever.
//
// Each frame is one image with a 2-centisecond delay in its graphics control
// block; a frame equal to the one before it is merged into it by adding the
// delays. After the first, an image covers only the rectangle that changed
// and leaves the rest of the previous frame in place, so decoding gives back
// every frame exactly, palette index for palette index. The global colour
// table is the palette of the first frame (6-bit levels scaled to 8 bits); a
// frame shown in another palette is written whole with a local table.
//
// Encoding runs on a thread of its own, fed through a bounded queue: the
// frame loop only copies the frame into the queue, and waits only when the
// encoder is a whole queue behind. Memory does not grow with the length of
// the recording: QUEUE_FRAMES copies in the queue, two in the encoder and
// giflib's tables, about 1.2 MB in all; the GIF goes to the file as it is
// encoded.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sink.h"

namespace velmic {

// A frame as shown: its pixels and the palette it was shown in.
struct FrameCopy {
  std::array<uint8_t, SCREEN_BYTES> pixels;
  std::array<uint8_t, PALETTE_BYTES> palette;  // 6-bit DAC levels
  bool operator==(const FrameCopy&) const = default;
};

class GifEncoder;

class GifSink final : public FrameSink {
 public:
  static constexpr size_t QUEUE_FRAMES = 16;
  static constexpr int FRAME_DELAY_CS = 2;  // hundredths of a second

  // Null, with `error` set, when the file cannot be written.
  static std::unique_ptr<GifSink> open(const std::string& path, std::string& error);
  explicit GifSink(std::unique_ptr<GifEncoder> encoder);
  ~GifSink() override;  // an unfinished recording is discarded

  void frame(uint64_t number, Frame pixels, Palette palette) override;
  bool finish(std::string& error) override;

 private:
  void encode_queued_frames();  // the encoder thread

  std::unique_ptr<GifEncoder> encoder_;
  std::vector<FrameCopy> queue_;  // a ring of QUEUE_FRAMES slots
  size_t first_ = 0;              // slot of the oldest frame not yet encoded
  size_t queued_ = 0;             // frames waiting, from first_ on
  bool closing_ = false;          // no more frames will come
  std::mutex mutex_;              // guards first_, queued_, closing_
  std::condition_variable ready_;  // a frame was queued, or closing_ set
  std::condition_variable room_;   // a slot was freed
  std::thread worker_;
};

}  // namespace velmic
