/*
 * Filters a screenshot's rows, and passes recorded frames to the encoder, whose deflate step only
 * sends the rows out.
 */
#include "machine/page/page_captures.h"

namespace velmic {

std::vector<uint8_t> screenshot_rows(Frame pixels) {
  std::vector<uint8_t> rows;
  png_filter_rows(pixels.data(), SCREEN_W, ScreenRect::whole(), rows);
  return rows;
}

bool PageRecording::add(const Picture& picture) {
  // Once error_ is set, later frames are refused and finish() fails too.
  if (!error_.empty()) return false;
  return encoder_.add(picture, error_);
}

// Handed to the page; the bytes come back later.
bool PageRecording::deflate(uint32_t frame, const std::vector<uint8_t>& rows, std::vector<uint8_t>& out,
                            std::string&) {
  out.clear();
  calls_.deflate(frame, rows.data(), rows.size());
  return true;
}

}  // namespace velmic
