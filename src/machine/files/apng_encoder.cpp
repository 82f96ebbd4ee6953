#include "machine/files/apng_encoder.h"

#include <algorithm>
#include <cstring>

#include "machine/common/pixels.h"

namespace velmic {

namespace {

constexpr uint32_t MAX_PERIODS = 65535 / ApngEncoder::DELAY_NUM;  // what a 16-bit delay holds
constexpr size_t CONTROL_BYTES = 26;                               // an fcTL chunk's data

void put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}
void put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

uint32_t crc_of(const uint8_t* data, size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  while (size > 0) {  // zlib takes at most a uInt at once
    const uInt part = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
    crc = crc32(crc, data, part);
    data += part;
    size -= part;
  }
  return static_cast<uint32_t>(crc);
}

// A chunk: its length, its type, `prefix` (a sequence number) if any, the
// data, and the CRC of all but the length.
void put_chunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size,
               const uint32_t* prefix = nullptr) {
  put32(out, static_cast<uint32_t>(size + (prefix ? 4 : 0)));
  const size_t from = out.size();
  out.insert(out.end(), type, type + 4);
  if (prefix) put32(out, *prefix);
  out.insert(out.end(), data, data + size);
  put32(out, crc_of(out.data() + from, out.size() - from));
}
void put_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  put_chunk(out, type, data.data(), data.size());
}

uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// A filtered row's size as the usual heuristic sees it: its bytes read as
// signed, summed by magnitude.
uint32_t residue(const uint8_t* row, size_t width) {
  uint32_t sum = 0;
  for (size_t i = 0; i < width; ++i) sum += row[i] < 128 ? row[i] : 256u - row[i];
  return sum;
}

// Row `row` under filter `type` (1 Sub, 2 Up, 3 Average, 4 Paeth), after
// the row above it, `prior`; into `out`. Differences wrap modulo 256.
void filter_row(int type, const uint8_t* row, const uint8_t* prior, size_t width, uint8_t* out) {
  for (size_t i = 0; i < width; ++i) {
    const int a = i > 0 ? row[i - 1] : 0, b = prior[i], c = i > 0 ? prior[i - 1] : 0;
    const int predicted = type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : paeth(a, b, c);
    out[i] = static_cast<uint8_t>((row[i] - predicted) & 0xFF);
  }
}

}  // namespace

ApngEncoder::ApngEncoder(CaptureSize size)
    : size_(size), shown_(size.pixels()), incoming_(size.pixels()) {}

ApngEncoder::~ApngEncoder() {
  if (zlib_ready_) deflateEnd(&zlib_);
}

bool ApngEncoder::add(const Picture& picture, std::string& error) {
  if (failed_) return false;
  const ScreenRect capture{0, 0, size_.width, size_.height};
  // The first frame is whole, whatever the picture says: nothing is shown yet.
  const ScreenRect rows = frames_ == 0 ? capture : captured_area(picture.changed, size_);
  if (frames_ == 0) palette_ = picture.palette;
  if (picture.palette != palette_) {
    error = "the palette changed at frame " + std::to_string(picture.frame) +
            ": an animated PNG holds one palette (record a GIF to keep both)";
    failed_ = true;
    return false;
  }
  capture_rows(picture.pixels, size_, rows, incoming_);
  const ScreenRect box = frames_ == 0 ? capture : box_of_changes(rows);
  if (box.empty() && last_periods_ < MAX_PERIODS) {
    lengthen_last();
    return true;
  }
  if (box.empty()) incoming_[0] = shown_[0];  // a repeat too long for one delay: one pixel, as it is
  if (!write_frame(box.empty() ? ScreenRect{0, 0, 1, 1} : box, error)) {
    failed_ = true;
    return false;
  }
  if (!rows.empty()) {
    const size_t from = static_cast<size_t>(rows.y0) * static_cast<size_t>(size_.width);
    const size_t count = static_cast<size_t>(rows.height()) * static_cast<size_t>(size_.width);
    std::copy_n(incoming_.begin() + static_cast<ptrdiff_t>(from), count, shown_.begin() + static_cast<ptrdiff_t>(from));
  }
  return true;
}

// The smallest box of `rows` holding every pixel that differs from what is
// shown; empty when none does.
ScreenRect ApngEncoder::box_of_changes(ScreenRect rows) const {
  const size_t width = static_cast<size_t>(size_.width);
  const auto differs = [&](int y, int x0, int x1) {
    const size_t at = static_cast<size_t>(y) * width + static_cast<size_t>(x0);
    return std::memcmp(shown_.data() + at, incoming_.data() + at, static_cast<size_t>(x1 - x0)) != 0;
  };
  if (rows.empty()) return {};
  int top = rows.y0;
  while (top < rows.y1 && !differs(top, rows.x0, rows.x1)) ++top;
  if (top == rows.y1) return {};
  int bottom = rows.y1 - 1;
  while (!differs(bottom, rows.x0, rows.x1)) --bottom;
  int left = rows.x1 - 1, right = rows.x0;
  for (int y = top; y <= bottom; ++y) {
    const uint8_t* a = shown_.data() + static_cast<size_t>(y) * width;     // row y as shown
    const uint8_t* b = incoming_.data() + static_cast<size_t>(y) * width;  // row y now
    for (int x = rows.x0; x < left; ++x)
      if (a[x] != b[x]) left = x;
    for (int x = rows.x1 - 1; x > right; --x)
      if (a[x] != b[x]) right = x;
  }
  return {left, top, right + 1, bottom + 1};
}

// The frame control chunk, then the box's pixels: the first frame's as the
// image's own data (IDAT), later ones' as frame data (fdAT).
bool ApngEncoder::write_frame(ScreenRect box, std::string& error) {
  filter_rows(box);
  if (!compress(error)) return false;
  std::vector<uint8_t> control;
  put32(control, sequence_++);
  put32(control, static_cast<uint32_t>(box.width()));
  put32(control, static_cast<uint32_t>(box.height()));
  put32(control, static_cast<uint32_t>(box.x0));
  put32(control, static_cast<uint32_t>(box.y0));
  put16(control, DELAY_NUM);
  put16(control, DELAY_DEN);
  control.push_back(0);  // dispose: none, the next frame draws over this one
  control.push_back(0);  // blend: source, the box's pixels replace what was there
  last_control_ = chunks_.size();
  put_chunk(chunks_, "fcTL", control);
  if (frames_ == 0) {
    put_chunk(chunks_, "IDAT", deflated_);
  } else {
    const uint32_t number = sequence_++;
    put_chunk(chunks_, "fdAT", deflated_.data(), deflated_.size(), &number);
  }
  last_periods_ = 1;
  ++frames_;
  return true;
}

// The frame before shows one period longer: its delay, and its chunk's CRC.
void ApngEncoder::lengthen_last() {
  ++last_periods_;
  uint8_t* chunk = chunks_.data() + last_control_;
  const uint32_t delay = last_periods_ * DELAY_NUM;
  chunk[8 + 20] = static_cast<uint8_t>(delay >> 8);
  chunk[8 + 21] = static_cast<uint8_t>(delay);
  const uint32_t crc = crc_of(chunk + 4, 4 + CONTROL_BYTES);
  for (int i = 0; i < 4; ++i) chunk[8 + CONTROL_BYTES + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));
}

// Each row of the box after the filter that leaves the least to compress.
void ApngEncoder::filter_rows(ScreenRect box) {
  const size_t width = static_cast<size_t>(box.width());
  filtered_.resize(static_cast<size_t>(box.height()) * (width + 1));
  std::array<std::vector<uint8_t>, 5> tried;
  for (auto& t : tried) t.resize(width);
  const std::vector<uint8_t> zeros(width, 0);  // above the box's first row, as a PNG decoder sees it
  uint8_t* out = filtered_.data();
  for (int y = box.y0; y < box.y1; ++y, out += width + 1) {
    const uint8_t* row = incoming_.data() + static_cast<size_t>(y) * static_cast<size_t>(size_.width) +
                         static_cast<size_t>(box.x0);
    const uint8_t* prior = y == box.y0 ? zeros.data() : row - size_.width;
    std::copy_n(row, width, tried[0].begin());
    int best = 0;
    uint32_t least = residue(row, width);
    for (int type = 1; type < 5; ++type) {
      filter_row(type, row, prior, width, tried[static_cast<size_t>(type)].data());
      const uint32_t r = residue(tried[static_cast<size_t>(type)].data(), width);
      if (r < least) least = r, best = type;
    }
    out[0] = static_cast<uint8_t>(best);
    std::copy_n(tried[static_cast<size_t>(best)].begin(), width, out + 1);
  }
}

bool ApngEncoder::compress(std::string& error) {
  if (!zlib_ready_) {
    if (deflateInit(&zlib_, ZLIB_LEVEL) != Z_OK) {
      error = "zlib cannot start";
      return false;
    }
    zlib_ready_ = true;
  } else if (deflateReset(&zlib_) != Z_OK) {
    error = "zlib cannot start";
    return false;
  }
  deflated_.resize(deflateBound(&zlib_, static_cast<uLong>(filtered_.size())));
  zlib_.next_in = filtered_.data();
  zlib_.avail_in = static_cast<uInt>(filtered_.size());
  zlib_.next_out = deflated_.data();
  zlib_.avail_out = static_cast<uInt>(deflated_.size());
  if (deflate(&zlib_, Z_FINISH) != Z_STREAM_END) {
    error = "zlib cannot compress the frame";
    return false;
  }
  deflated_.resize(zlib_.total_out);
  return true;
}

bool ApngEncoder::finish(std::vector<uint8_t>& out) {
  if (frames_ == 0 || failed_) return false;
  static const uint8_t SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.insert(out.end(), SIGNATURE, SIGNATURE + sizeof SIGNATURE);
  std::vector<uint8_t> data;
  put32(data, static_cast<uint32_t>(size_.width));
  put32(data, static_cast<uint32_t>(size_.height));
  data.insert(data.end(), {8, 3, 0, 0, 0});  // 8 bits of palette index, deflate, adaptive filters, not interlaced
  put_chunk(out, "IHDR", data);
  data.clear();
  put32(data, frames_);
  put32(data, 0);  // plays: for ever
  put_chunk(out, "acTL", data);
  data.clear();
  for (uint8_t level : palette_) data.push_back(dac_to_8bit(level));
  put_chunk(out, "PLTE", data);
  out.insert(out.end(), chunks_.begin(), chunks_.end());
  put_chunk(out, "IEND", nullptr, 0);
  return true;
}

}  // namespace velmic
