// --screenshot: one frame shown, as an indexed PNG.
//
// The image is 8-bit palette indices, exactly the bytes of the screen (at
// 320 x 200, or at 4:3: capture.h), and a 256-entry palette: the DAC's 6-bit
// components scaled to 8 bits. The frame is kept in memory and written when
// the run is over.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/common/sink.h"
#include "machine/files/capture.h"
#include "machine/host/output_file.h"

namespace velmic {

// The PNG of one frame in its palette at `size`, appended to `out`; false
// when libpng refuses to make it.
bool png_of(Frame pixels, Palette palette, CaptureSize size, std::vector<uint8_t>& out);

class PngSink final : public FrameSink {
 public:
  // Keeps frame `wanted`, or the last frame shown when there is none, to be
  // written at `size`. Null, with `error` set, when the file cannot be
  // written or its name is not a PNG's.
  static std::unique_ptr<PngSink> open(const std::string& path, std::optional<uint64_t> wanted,
                                       std::string& error, CaptureSize size = {});

  void frame(const Picture& picture) override;
  // Fails, leaving no file, when the wanted frame was never shown.
  bool finish(std::string& error) override;

 private:
  OutputFile file_;
  CaptureSize size_;
  std::optional<uint64_t> wanted_;
  Picture kept_;              // the frame kept (its number 0 while none is)
  uint64_t last_shown_ = 0;   // number of the last frame seen
};

}  // namespace velmic
