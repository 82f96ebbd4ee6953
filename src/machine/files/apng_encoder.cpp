#include "machine/files/apng_encoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "machine/common/pixels.h"

namespace velmic {

namespace {

constexpr uint32_t MAX_PERIODS = 65535 / ApngEncoder::DELAY_NUM;  // what a 16-bit delay holds

// Big-endian, as PNG's numbers are. (One insert: a push_back a byte is
// four copies of the vector's growth in the page's module.)
void put32(std::vector<uint8_t>& out, uint32_t value) {
  const uint8_t bytes[] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                           static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  out.insert(out.end(), bytes, bytes + 4);
}
void put16(std::vector<uint8_t>& out, uint32_t value) {
  const uint8_t bytes[] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  out.insert(out.end(), bytes, bytes + 2);
}

// CRC-32 (ISO 3309), as PNG's chunks take it; a table of its own, as the
// page's module has no zlib.
constexpr std::array<uint32_t, 256> CRC_TABLE = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

uint32_t crc_of(const uint8_t* data, size_t size) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) c = CRC_TABLE[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// A chunk: its length, its type, `prefix` (a sequence number) if any, the
// data, and the CRC of all but the length.
void put_chunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size,
               const uint32_t* prefix = nullptr) {
  put32(out, static_cast<uint32_t>(size + (prefix ? 4 : 0)));
  const size_t from = out.size();
  const auto* name = reinterpret_cast<const uint8_t*>(type);
  out.insert(out.end(), name, name + 4);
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

// The signature, and the header of `size` palette indices.
void put_header(std::vector<uint8_t>& out, CaptureSize size) {
  static const uint8_t SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.insert(out.end(), SIGNATURE, SIGNATURE + sizeof SIGNATURE);
  std::vector<uint8_t> data;
  put32(data, static_cast<uint32_t>(size.width));
  put32(data, static_cast<uint32_t>(size.height));
  data.insert(data.end(), {8, 3, 0, 0, 0});  // 8 bits of palette index, deflate, adaptive filters, not interlaced
  put_chunk(out, "IHDR", data);
}

void put_palette(std::vector<uint8_t>& out, Palette palette) {
  std::vector<uint8_t> data(palette.size());
  std::transform(palette.begin(), palette.end(), data.begin(), dac_to_8bit);
  put_chunk(out, "PLTE", data);
}

}  // namespace

void png_filter_rows(const uint8_t* pixels, int width, ScreenRect box, std::vector<uint8_t>& out) {
  const size_t w = static_cast<size_t>(box.width());
  out.resize(static_cast<size_t>(box.height()) * (w + 1));
  std::array<std::vector<uint8_t>, 5> tried;
  for (auto& t : tried) t.resize(w);
  const std::vector<uint8_t> zeros(w, 0);  // above the box's first row, as a PNG decoder sees it
  uint8_t* to = out.data();
  for (int y = box.y0; y < box.y1; ++y, to += w + 1) {
    const uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(box.x0);
    const uint8_t* prior = y == box.y0 ? zeros.data() : row - width;
    std::copy_n(row, w, tried[0].begin());
    int best = 0;
    uint32_t least = residue(row, w);
    for (int type = 1; type < 5; ++type) {
      filter_row(type, row, prior, w, tried[static_cast<size_t>(type)].data());
      const uint32_t r = residue(tried[static_cast<size_t>(type)].data(), w);
      if (r < least) least = r, best = type;
    }
    to[0] = static_cast<uint8_t>(best);
    std::copy_n(tried[static_cast<size_t>(best)].begin(), w, to + 1);
  }
}

std::vector<uint8_t> still_png(Palette palette, CaptureSize size, const std::vector<uint8_t>& deflated) {
  std::vector<uint8_t> out;
  put_header(out, size);
  put_palette(out, palette);
  put_chunk(out, "IDAT", deflated);
  put_chunk(out, "IEND", nullptr, 0);
  return out;
}

ApngEncoder::ApngEncoder(Deflater& deflater, CaptureSize size)
    : deflater_(deflater), size_(size), shown_(size.pixels()), incoming_(size.pixels()) {}

bool ApngEncoder::add(const Picture& picture, std::string& error) {
  if (failed_) return false;
  const ScreenRect capture{0, 0, size_.width, size_.height};
  // The first frame is whole, whatever the picture says: nothing is shown yet.
  const bool first = frames_.empty();
  const ScreenRect rows = first ? capture : captured_area(picture.changed, size_);
  if (first) palette_ = picture.palette;
  if (picture.palette != palette_) {
    error = "the palette changed at frame " + std::to_string(picture.frame) +
            ": an animated PNG holds one palette (record a GIF to keep both)";
    failed_ = true;
    return false;
  }
  capture_rows(picture.pixels, size_, rows, incoming_);
  const ScreenRect box = first ? capture : box_of_changes(rows);
  if (box.empty() && frames_.back().periods < MAX_PERIODS) {
    ++frames_.back().periods;  // the frame before shows one period longer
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

// The box's rows, filtered, to the deflater.
bool ApngEncoder::write_frame(ScreenRect box, std::string& error) {
  png_filter_rows(incoming_.data(), size_.width, box, filtered_);
  Part part{box, 1, {}};
  if (!deflater_.deflate(static_cast<uint32_t>(frames_.size()), filtered_, part.deflated, error)) return false;
  frames_.push_back(std::move(part));
  return true;
}

void ApngEncoder::deflated(uint32_t frame, std::vector<uint8_t> bytes) {
  if (frame < frames_.size()) frames_[frame].deflated = std::move(bytes);
}

// Each frame's control chunk, then its pixels: the first frame's as the
// image's own data (IDAT), later ones' as frame data (fdAT).
bool ApngEncoder::finish(std::vector<uint8_t>& out) {
  if (frames_.empty() || failed_) return false;
  for (const Part& part : frames_)
    if (part.deflated.empty()) return false;
  put_header(out, size_);
  std::vector<uint8_t> data;
  put32(data, frames_written());
  put32(data, 0);  // plays: for ever
  put_chunk(out, "acTL", data);
  put_palette(out, palette_);
  uint32_t sequence = 0;  // the animation chunks' running number
  for (const Part& part : frames_) {
    data.clear();
    put32(data, sequence++);
    put32(data, static_cast<uint32_t>(part.box.width()));
    put32(data, static_cast<uint32_t>(part.box.height()));
    put32(data, static_cast<uint32_t>(part.box.x0));
    put32(data, static_cast<uint32_t>(part.box.y0));
    put16(data, part.periods * DELAY_NUM);
    put16(data, DELAY_DEN);
    data.push_back(0);  // dispose: none, the next frame draws over this one
    data.push_back(0);  // blend: source, the box's pixels replace what was there
    put_chunk(out, "fcTL", data);
    if (&part == &frames_.front()) {
      put_chunk(out, "IDAT", part.deflated);
    } else {
      const uint32_t number = sequence++;
      put_chunk(out, "fdAT", part.deflated.data(), part.deflated.size(), &number);
    }
  }
  put_chunk(out, "IEND", nullptr, 0);
  return true;
}

}  // namespace velmic
