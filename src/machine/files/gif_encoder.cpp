#include "machine/files/gif_encoder.h"

#include <cstring>

#include "machine/common/pixels.h"

namespace velmic {

namespace {

constexpr int MAX_DELAY_CS = 65535;  // the graphics control block holds 16 bits

void put16(std::vector<uint8_t>& out, int value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// 256 entries of 8-bit red, green, blue.
void put_colour_table(std::vector<uint8_t>& out, const std::array<uint8_t, PALETTE_BYTES>& palette) {
  for (uint8_t level : palette) out.push_back(dac_to_8bit(level));
}

}  // namespace

void GifEncoder::add(const Picture& frame) {
  capture_pixels(frame.pixels, size_, incoming_.pixels);
  incoming_.palette = frame.palette;
  incoming_.changed = captured_area(frame.changed, size_);  // the first image is whole anyway
  if (holding_ && same_as_held() && held_delay_ + FRAME_DELAY_CS <= MAX_DELAY_CS) {
    held_delay_ += FRAME_DELAY_CS;
    return;
  }
  if (holding_) write_held();
  std::swap(held_, incoming_);
  holding_ = true;
  held_delay_ = FRAME_DELAY_CS;
}

// Outside the rows it says changed, the incoming frame is the one before,
// which is the held one or a repeat of it.
bool GifEncoder::same_as_held() const {
  if (incoming_.palette != held_.palette) return false;
  const ScreenRect& rows = incoming_.changed;
  for (int y = rows.y0; y < rows.y1; ++y) {
    const size_t at = static_cast<size_t>(y) * static_cast<size_t>(size_.width) + static_cast<size_t>(rows.x0);
    if (std::memcmp(incoming_.pixels.data() + at, held_.pixels.data() + at, static_cast<size_t>(rows.width())) != 0)
      return false;
  }
  return true;
}

bool GifEncoder::finish() {
  if (!holding_) return false;
  write_held();
  bytes_.push_back(0x3B);  // the trailer
  return true;
}

void GifEncoder::write_held() {
  if (first_image_) {
    write_header(held_.palette);
    shown_.pixels.assign(size_.pixels(), 0);
  }
  // Pixels left from an image in another palette would change colour: a
  // new palette takes a whole image.
  const bool whole = first_image_ || held_.palette != shown_.palette;
  write_image(whole ? ScreenRect{0, 0, size_.width, size_.height} : changed_area(), whole);
  std::swap(shown_, held_);  // held_ is not read again before the next frame takes it
  first_image_ = false;
}

bool GifEncoder::row_differs(int y, int x0, int x1) const {
  const size_t at = static_cast<size_t>(y) * static_cast<size_t>(size_.width) + static_cast<size_t>(x0);
  return std::memcmp(shown_.pixels.data() + at, held_.pixels.data() + at, static_cast<size_t>(x1 - x0)) != 0;
}

// The smallest rectangle holding every pixel that differs from the screen,
// all of them inside the part the held frame says changed; a single pixel
// when none does (an image needs at least one).
ScreenRect GifEncoder::changed_area() const {
  const ScreenRect& r = held_.changed;
  const int width = size_.width;
  int top = r.y0;
  while (top < r.y1 && !row_differs(top, r.x0, r.x1)) ++top;
  if (top >= r.y1) return {0, 0, 1, 1};
  int bottom = r.y1 - 1;
  while (!row_differs(bottom, r.x0, r.x1)) --bottom;
  int left = r.x1 - 1, right = r.x0;
  for (int y = top; y <= bottom; ++y) {
    const uint8_t* a = shown_.pixels.data() + static_cast<size_t>(y) * width;  // row y before
    const uint8_t* b = held_.pixels.data() + static_cast<size_t>(y) * width;   // row y after
    for (int x = r.x0; x < left; ++x)
      if (a[x] != b[x]) left = x;
    for (int x = r.x1 - 1; x > right; --x)
      if (a[x] != b[x]) right = x;
  }
  return {left, top, right + 1, bottom + 1};
}

// An index no changed pixel of the area has, or none when they have all 256.
int GifEncoder::unused_index(const ScreenRect& area) const {
  std::array<uint8_t, 256> used{};
  for (int y = area.y0; y < area.y1; ++y) {
    const uint8_t* now = held_.pixels.data() + static_cast<size_t>(y) * size_.width;
    const uint8_t* before = shown_.pixels.data() + static_cast<size_t>(y) * size_.width;
    for (int x = area.x0; x < area.x1; ++x) used[now[x]] |= now[x] != before[x];
  }
  for (int i = 0; i < 256; ++i)
    if (!used[i]) return i;
  return LzwEncoder::NO_TRANSPARENT;
}

void GifEncoder::write_header(const std::array<uint8_t, PALETTE_BYTES>& palette) {
  global_palette_ = palette;
  static const char SIGNATURE[] = "GIF89a";
  bytes_.insert(bytes_.end(), SIGNATURE, SIGNATURE + 6);
  put16(bytes_, size_.width);
  put16(bytes_, size_.height);
  bytes_.push_back(0xF7);  // a global table of 256 entries, 8 bits a component
  bytes_.push_back(0);     // background colour
  bytes_.push_back(0);     // no pixel aspect ratio given
  put_colour_table(bytes_, palette);
  // The application extension that makes viewers loop: count 0, for ever.
  static const uint8_t LOOP_FOREVER[] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0',
                                         3,    1,    0,  0,   0};
  bytes_.insert(bytes_.end(), LOOP_FOREVER, LOOP_FOREVER + sizeof LOOP_FOREVER);
}

void GifEncoder::write_image(const ScreenRect& area, bool whole) {
  const int transparent = whole ? LzwEncoder::NO_TRANSPARENT : unused_index(area);
  // The graphics control block: the next image draws over this one.
  const uint8_t DISPOSE_DO_NOT = 1 << 2;
  bytes_.insert(bytes_.end(), {0x21, 0xF9, 4});
  bytes_.push_back(DISPOSE_DO_NOT | (transparent != LzwEncoder::NO_TRANSPARENT ? 1 : 0));
  put16(bytes_, held_delay_);
  bytes_.push_back(static_cast<uint8_t>(transparent == LzwEncoder::NO_TRANSPARENT ? 0 : transparent));
  bytes_.push_back(0);

  const bool local = held_.palette != global_palette_;
  bytes_.push_back(0x2C);
  put16(bytes_, area.x0);
  put16(bytes_, area.y0);
  put16(bytes_, area.width());
  put16(bytes_, area.height());
  bytes_.push_back(local ? 0x87 : 0);  // a local table of 256 entries, not interlaced
  if (local) put_colour_table(bytes_, held_.palette);
  const size_t at = static_cast<size_t>(area.y0) * size_.width + static_cast<size_t>(area.x0);
  lzw_.encode(held_.pixels.data() + at, shown_.pixels.data() + at, size_.width, area.width(), area.height(),
              transparent, bytes_);
}

}  // namespace velmic
