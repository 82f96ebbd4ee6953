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

void GifStream::add(const Picture& frame) {
  capture_pixels(frame.pixels, size_, incoming_.pixels);
  incoming_.palette = frame.palette;
  if (holding_ && incoming_ == held_ && held_delay_ + FRAME_DELAY_CS <= MAX_DELAY_CS) {
    held_delay_ += FRAME_DELAY_CS;
    return;
  }
  if (holding_) write_held();
  std::swap(held_, incoming_);
  holding_ = true;
  held_delay_ = FRAME_DELAY_CS;
}

bool GifStream::finish() {
  if (!holding_) return false;
  write_held();
  bytes_.push_back(0x3B);  // the trailer
  return true;
}

void GifStream::write_held() {
  if (first_image_) {
    write_header(held_.palette);
    shown_.pixels.assign(size_.pixels(), 0);
  }
  // Pixels left from an image in another palette would change colour: a
  // new palette takes a whole image.
  const bool whole = first_image_ || held_.palette != shown_.palette;
  write_image(whole ? Area{0, 0, size_.width, size_.height} : changed_area(), whole);
  shown_ = held_;
  first_image_ = false;
}

bool GifStream::row_differs(int y) const {
  const size_t at = static_cast<size_t>(y) * static_cast<size_t>(size_.width);
  return std::memcmp(shown_.pixels.data() + at, held_.pixels.data() + at, static_cast<size_t>(size_.width)) != 0;
}

// The smallest rectangle holding every pixel that differs from the screen;
// a single pixel when none does (an image needs at least one).
GifStream::Area GifStream::changed_area() const {
  const int width = size_.width, height = size_.height;
  int top = 0;
  while (top < height && !row_differs(top)) ++top;
  if (top == height) return {0, 0, 1, 1};
  int bottom = height - 1;
  while (!row_differs(bottom)) --bottom;
  int left = width - 1, right = 0;
  for (int y = top; y <= bottom; ++y) {
    const uint8_t* a = shown_.pixels.data() + static_cast<size_t>(y) * width;  // row y before
    const uint8_t* b = held_.pixels.data() + static_cast<size_t>(y) * width;   // row y after
    for (int x = 0; x < left; ++x)
      if (a[x] != b[x]) left = x;
    for (int x = width - 1; x > right; --x)
      if (a[x] != b[x]) right = x;
  }
  return {left, top, right - left + 1, bottom - top + 1};
}

// An index no changed pixel of the area has, or none when they have all 256.
int GifStream::unused_index(const Area& area) const {
  std::array<uint8_t, 256> used{};
  for (int y = area.top; y < area.top + area.height; ++y) {
    const uint8_t* now = held_.pixels.data() + static_cast<size_t>(y) * size_.width;
    const uint8_t* before = shown_.pixels.data() + static_cast<size_t>(y) * size_.width;
    for (int x = area.left; x < area.left + area.width; ++x) used[now[x]] |= now[x] != before[x];
  }
  for (int i = 0; i < 256; ++i)
    if (!used[i]) return i;
  return LzwEncoder::NO_TRANSPARENT;
}

void GifStream::write_header(const std::array<uint8_t, PALETTE_BYTES>& palette) {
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

void GifStream::write_image(const Area& area, bool whole) {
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
  put16(bytes_, area.left);
  put16(bytes_, area.top);
  put16(bytes_, area.width);
  put16(bytes_, area.height);
  bytes_.push_back(local ? 0x87 : 0);  // a local table of 256 entries, not interlaced
  if (local) put_colour_table(bytes_, held_.palette);
  const size_t at = static_cast<size_t>(area.top) * size_.width + static_cast<size_t>(area.left);
  lzw_.encode(held_.pixels.data() + at, shown_.pixels.data() + at, size_.width, area.width, area.height,
              transparent, bytes_);
}

bool GifEncoder::open(const std::string& path, std::string& error) {
  if (!file_.open(path)) {
    error = file_.error();
    return false;
  }
  return true;
}

void GifEncoder::add(const Picture& frame) {
  if (failed_) return;
  stream_.add(frame);
  write_out();
}

bool GifEncoder::finish(std::string& error) {
  if (!failed_ && !stream_.finish()) fail(file_.path() + ": no frame was shown");
  if (!failed_) write_out();
  if (!failed_ && !file_.commit()) fail(file_.error());
  error = error_;
  return !failed_;
}

void GifEncoder::write_out() {
  std::vector<uint8_t>& bytes = stream_.bytes();
  if (!file_.write(bytes.data(), bytes.size())) fail(file_.error());
  bytes.clear();
}

bool GifEncoder::fail(const std::string& message) {
  if (!failed_) error_ = message;
  failed_ = true;
  file_.discard();
  return false;
}

}  // namespace velmic
