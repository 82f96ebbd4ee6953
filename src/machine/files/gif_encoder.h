// The GIF of --record, made in memory as frames arrive (GifSink runs it on
// a thread of its own and writes its bytes to the file).
//
// Each frame is one image with a 2-centisecond delay in its graphics control
// block; a frame equal to the one before it is merged into it by adding the
// delays. After the first, an image covers only the rectangle that changed
// and is drawn over the previous frame, which stays in place (disposal "do
// not dispose"), found inside the rows the picture says changed. Inside the
// rectangle, pixels that did not change may be
// written as the image's transparent index, one that no changed pixel has,
// where that makes the LZW strings longer; a frame whose changed pixels use
// all 256 indices is written without one. Decoding gives back every frame
// exactly, palette index for palette index. The global colour table is the
// palette of the first frame (6-bit levels scaled to 8 bits); a frame shown
// in another palette is written whole, opaque, with a local table. The
// images are the screen's 320 x 200 or, at 4:3, larger (capture.h).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/common/picture.h"
#include "machine/files/capture.h"
#include "machine/files/gif_lzw.h"

namespace velmic {

// The GIF's bytes, made as frames arrive. A frame is held back until the
// next one shows whether it stays on the screen longer (the same frame
// again), since its delay goes before its image. The first frame is whole,
// whatever its picture says changed.
class GifEncoder {
 public:
  static constexpr int FRAME_DELAY_CS = 2;  // hundredths of a second

  explicit GifEncoder(CaptureSize size = {}) : size_(size) {}
  void add(const Picture& frame);
  // The held frame and the trailer; false when no frame came (a GIF needs
  // an image).
  bool finish();
  // The bytes made since they were last cleared, for the caller to take.
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  // A frame as the GIF holds it: at the capture's size, with the part that
  // may differ from the frame before (in the capture's pixels).
  struct Image {
    std::vector<uint8_t> pixels;
    std::array<uint8_t, PALETTE_BYTES> palette{};
    ScreenRect changed;
  };

  bool same_as_held() const;
  void write_held();
  ScreenRect changed_area() const;
  int unused_index(const ScreenRect& area) const;
  void write_header(const std::array<uint8_t, PALETTE_BYTES>& palette);
  void write_image(const ScreenRect& area, bool whole);
  bool row_differs(int y, int x0, int x1) const;

  CaptureSize size_;
  std::vector<uint8_t> bytes_;
  LzwEncoder lzw_;
  std::array<uint8_t, PALETTE_BYTES> global_palette_{};
  Image incoming_;                  // the frame being added
  Image held_;                      // the frame waiting for its delay
  bool holding_ = false;            // held_ holds one
  int held_delay_ = 0;              // its delay so far, centiseconds
  Image shown_;                     // the screen as the images so far leave it
  bool first_image_ = true;
};

}  // namespace velmic
