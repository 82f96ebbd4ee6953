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
// the smallest sum of residues, and compressed with zlib at level 6. The
// animation loops for ever.
//
// A PNG has one palette: the first frame's. A frame in another palette
// cannot keep both its indices and its colours, so it ends the recording
// with an error (the program loads its palette once, before its first
// frame; only a recording of made-up frames meets this).
//
// The frame count goes in a chunk ahead of the first frame, so the file is
// put together once the last frame is in: the frames are held compressed
// until then (about 5 KB a frame at 320 x 200).
#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/common/picture.h"
#include "machine/files/capture.h"

namespace velmic {

class ApngEncoder {
 public:
  static constexpr uint16_t DELAY_NUM = 500, DELAY_DEN = 35043;  // seconds, as a fraction
  static constexpr int ZLIB_LEVEL = 6;

  explicit ApngEncoder(CaptureSize size = {});
  ~ApngEncoder();
  ApngEncoder(const ApngEncoder&) = delete;
  ApngEncoder& operator=(const ApngEncoder&) = delete;

  // False, with `error` set, when the frame cannot be recorded (its palette
  // is not the first frame's) or zlib fails; nothing more is recorded then.
  bool add(const Picture& picture, std::string& error);
  // The whole file; false when no frame came.
  bool finish(std::vector<uint8_t>& out);
  uint32_t frames_written() const { return frames_; }

 private:
  ScreenRect box_of_changes(ScreenRect rows) const;
  bool write_frame(ScreenRect box, std::string& error);
  void lengthen_last();
  void filter_rows(ScreenRect box);
  bool compress(std::string& error);

  CaptureSize size_;
  std::array<uint8_t, PALETTE_BYTES> palette_{};  // the first frame's, the file's
  std::vector<uint8_t> shown_;     // the frame as the file so far shows it
  std::vector<uint8_t> incoming_;  // the frame being added (only its changed rows are current)
  std::vector<uint8_t> filtered_;  // the box's rows, each after its filter type
  std::vector<uint8_t> deflated_;  // those, compressed
  std::vector<uint8_t> chunks_;    // every frame's chunks so far
  size_t last_control_ = 0;        // where in chunks_ the last frame's control chunk starts
  uint32_t last_periods_ = 0;      // that frame's delay, in periods
  uint32_t frames_ = 0;            // frames written (a repeat lengthens one instead)
  uint32_t sequence_ = 0;          // the animation chunks' running number
  bool failed_ = false;
  z_stream zlib_{};
  bool zlib_ready_ = false;
};

}  // namespace velmic
