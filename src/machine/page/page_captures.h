// The page's screenshot and recording, made by the native programs' own PNG
// encoder: the page deflates their rows (the module has no zlib; the
// browser has its CompressionStream) and downloads the files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/common/picture.h"
#include "machine/files/apng_encoder.h"
#include "machine/page/page_calls.h"

namespace velmic {

// The screenshot's rows, filtered as its PNG holds them: for the page to
// deflate and hand to still_png() with the palette.
std::vector<uint8_t> screenshot_rows(Frame pixels);

// A recording of the frames the page is handed, as --record NAME.png makes
// it: each frame's rows go to the page to deflate (PageCalls::deflate), and
// come back through deflated() before finish().
class PageRecording final : private Deflater {
 public:
  explicit PageRecording(PageCalls& calls) : calls_(calls) {}

  // False once a frame could not be recorded (error() says why).
  bool add(const Picture& picture);
  void deflated(uint32_t frame, std::vector<uint8_t> bytes) { encoder_.deflated(frame, std::move(bytes)); }
  // The whole file; false when no frame came, or one is not deflated yet.
  bool finish(std::vector<uint8_t>& out) { return error_.empty() && encoder_.finish(out); }
  const std::string& error() const { return error_; }

 private:
  bool deflate(uint32_t frame, const std::vector<uint8_t>& rows, std::vector<uint8_t>& out,
               std::string& error) override;

  PageCalls& calls_;
  ApngEncoder encoder_{*this};
  std::string error_;
};

}  // namespace velmic
