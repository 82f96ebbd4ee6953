// The animated PNG of --record NAME.png, made in memory as frames arrive.
//
// Indexed, 8 bits a pixel: every frame decodes to the exact palette indices
// it was shown with, at the screen's 320 x 200 or, at 4:3, larger
// (capture.h). Each frame shows for 500/35043 s, one period of mode 13h's
// 70.086 Hz; a frame equal to the one before lengthens that one instead (up
// to 131 periods, the most a 16-bit delay holds). The first frame is whole;
// each later one is the box around what changed, found inside the rows the
// picture says changed, drawn over the frame before (no disposal, source
// blending). Rows are filtered one by one with whichever PNG filter gives
// the smallest sum of residues, and compressed as a zlib stream: by zlib at
// level 6 natively (ZlibDeflater), by the browser's own in the page, which
// hands the bytes back later (deflated()). The animation loops for ever.
//
// A PNG has one palette: the first frame's. A frame in another palette
// cannot keep both its indices and its colours, so it ends the recording
// with an error (the program loads its palette once, before its first
// frame; only a recording of made-up frames meets this).
//
// The frame count goes in a chunk ahead of the first frame, so the file is
// put together once the last frame is in: the frames are held compressed
// until then (about 5 KB a frame at 320 x 200).
//
// A still PNG (the page's screenshot) is made of the same pieces: the rows
// filtered the same way (png_filter_rows), and the chunks (still_png).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/common/picture.h"
#include "machine/files/capture.h"

namespace velmic {

// What compresses a frame's filtered rows into a zlib stream.
class Deflater {
 public:
  virtual ~Deflater() = default;
  // The rows of frame `frame` (from 0) into `out`; `out` left empty when
  // they come later, through ApngEncoder::deflated(). False, with `error`
  // set, when they cannot be compressed.
  virtual bool deflate(uint32_t frame, const std::vector<uint8_t>& rows, std::vector<uint8_t>& out,
                       std::string& error) = 0;
};

class ApngEncoder {
 public:
  static constexpr uint16_t DELAY_NUM = 500, DELAY_DEN = 35043;  // seconds, as a fraction
  static constexpr int ZLIB_LEVEL = 6;

  // `deflater` must outlive the encoder.
  explicit ApngEncoder(Deflater& deflater, CaptureSize size = {});
  ApngEncoder(const ApngEncoder&) = delete;
  ApngEncoder& operator=(const ApngEncoder&) = delete;

  // False, with `error` set, when the frame cannot be recorded (its palette
  // is not the first frame's) or cannot be compressed; nothing more is
  // recorded then.
  bool add(const Picture& picture, std::string& error);
  // Frame `frame`'s compressed rows, when the deflater gave them later.
  void deflated(uint32_t frame, std::vector<uint8_t> bytes);
  // The whole file; false when no frame came, or one is not compressed yet.
  bool finish(std::vector<uint8_t>& out);
  uint32_t frames_written() const { return static_cast<uint32_t>(frames_.size()); }

 private:
  // A frame of the file: the box it covers, how many periods it shows, its
  // compressed rows.
  struct Part {
    ScreenRect box;
    uint32_t periods = 1;
    std::vector<uint8_t> deflated;
  };

  ScreenRect box_of_changes(ScreenRect rows) const;
  bool write_frame(ScreenRect box, std::string& error);

  Deflater& deflater_;
  CaptureSize size_;
  std::array<uint8_t, PALETTE_BYTES> palette_{};  // the first frame's, the file's
  std::vector<uint8_t> shown_;     // the frame as the file so far shows it
  std::vector<uint8_t> incoming_;  // the frame being added (only its changed rows are current)
  std::vector<uint8_t> filtered_;  // the box's rows, each after its filter type
  std::vector<Part> frames_;       // frames written (a repeat lengthens one instead)
  bool failed_ = false;
};

// The rows of `box` in `pixels` (a capture `width` pixels wide), each after
// its filter type byte, as a PNG holds them before compression: into `out`.
void png_filter_rows(const uint8_t* pixels, int width, ScreenRect box, std::vector<uint8_t>& out);

// A PNG of `size` palette indices whose filtered rows (png_filter_rows of
// the whole image) `deflated` holds as a zlib stream, in `palette` (the
// DAC's 6-bit levels).
std::vector<uint8_t> still_png(Palette palette, CaptureSize size, const std::vector<uint8_t>& deflated);

}  // namespace velmic
