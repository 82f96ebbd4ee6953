#include "machine/window/scalers.h"

#include <algorithm>
#include <cstring>

namespace velmic {

namespace {

// One row: its new colours in, the columns that changed found from both
// ends (the lookup and the comparison each a flat loop of their own).
ScreenSpan expand_row(const uint8_t* indices, const PixelTable& colours, uint32_t* row) {
  std::array<uint32_t, SCREEN_W> fresh;
  for (int x = 0; x < SCREEN_W; ++x) fresh[static_cast<size_t>(x)] = colours[indices[x]];
  if (std::memcmp(fresh.data(), row, sizeof fresh) == 0) return {};
  int first = 0, last = SCREEN_W;
  while (fresh[static_cast<size_t>(first)] == row[first]) ++first;
  while (fresh[static_cast<size_t>(last) - 1] == row[last - 1]) --last;
  std::memcpy(row + first, fresh.data() + first, static_cast<size_t>(last - first) * sizeof(uint32_t));
  return {first, last};
}

// `weight` / 256 of b, the rest a, each 8-bit component on its own.
uint32_t mix(uint32_t a, uint32_t b, uint32_t weight) {
  const uint32_t keep = 256 - weight;
  const uint32_t rb = (((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight) >> 8) & 0xFF00FFu;
  const uint32_t g = (((a & 0x00FF00u) * keep + (b & 0x00FF00u) * weight) >> 8) & 0x00FF00u;
  return 0xFF000000u | rb | g;
}

uint32_t dimmed(uint32_t colour, uint32_t level) {
  const uint32_t rb = (((colour & 0xFF00FFu) * level) >> 8) & 0xFF00FFu;
  const uint32_t g = (((colour & 0x00FF00u) * level) >> 8) & 0x00FF00u;
  return 0xFF000000u | rb | g;
}

// A row of pixels at `level` / 256 of their brightness, four at a time in
// 16-bit lanes (a 32-bit multiply is not in every vector instruction set).
void dim_row(const uint32_t* in, uint32_t* out, int count, uint32_t level) {
  using Bytes = uint8_t __attribute__((vector_size(16)));
  using Words = uint16_t __attribute__((vector_size(32)));
  const Bytes opaque = {0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF};
  const auto scale = static_cast<uint16_t>(level);
  int x = 0;
  for (; x + 4 <= count; x += 4) {
    Bytes pixels;
    std::memcpy(&pixels, in + x, sizeof pixels);
    const Words wide = (__builtin_convertvector(pixels, Words) * scale) >> 8;
    const Bytes dim = __builtin_convertvector(wide, Bytes) | opaque;
    std::memcpy(out + x, &dim, sizeof dim);
  }
  for (; x < count; ++x) out[x] = dimmed(in[x], level);
}

// Output pixels first..end - 1 of `scaled` whose taps read a screen pixel of
// s0..s1 - 1.
std::pair<int, int> tapped_by(const std::vector<Tap>& taps, int s0, int s1) {
  int first = static_cast<int>(taps.size()), end = 0;
  for (int i = 0; i < static_cast<int>(taps.size()); ++i) {
    const Tap& t = taps[static_cast<size_t>(i)];
    if ((t.first >= s0 && t.first < s1) || (t.weight > 0 && t.second >= s0 && t.second < s1)) {
      first = std::min(first, i);
      end = i + 1;
    }
  }
  return {first, end};
}

}  // namespace

ScreenRect expand_changes(const Picture& picture, const ScreenRect& rows, const PixelTable& colours,
                          std::array<uint32_t, SCREEN_BYTES>& expanded, ChangedRows& changed) {
  changed.fill({});
  ScreenRect box;
  const ScreenRect on = rows.on_screen();
  for (int y = on.y0; y < on.y1; ++y) {
    const size_t start = static_cast<size_t>(y) * SCREEN_W;
    const ScreenSpan span = expand_row(picture.pixels.data() + start, colours, expanded.data() + start);
    changed[static_cast<size_t>(y)] = span;
    box = box.united(ScreenRect{span.x0, y, span.x1, y + 1});
  }
  return box;
}

FitRect scaled_part(const FitRect& where, const ScreenRect& box) {
  if (box.empty()) return FitRect{where.x, where.y, 0, 0};
  const int x0 = first_showing(box.x0, where.w, SCREEN_W), x1 = first_showing(box.x1, where.w, SCREEN_W);
  const int y0 = first_showing(box.y0, where.h, SCREEN_H), y1 = first_showing(box.y1, where.h, SCREEN_H);
  return FitRect{where.x + x0, where.y + y0, x1 - x0, y1 - y0};
}

FitRect SoftScaler::draw(Scale scale, const std::array<uint32_t, SCREEN_BYTES>& expanded,
                         const ChangedRows& changed, const ScreenRect& box, const FitRect& where,
                         const Target& target) {
  if (box.empty() || where.w <= 0 || where.h <= 0) return FitRect{where.x, where.y, 0, 0};
  fit_grid(where);
  switch (scale) {
    case Scale::Sharp: return draw_sharp(expanded, box, where, target);
    case Scale::Crt: return draw_crt(expanded, box, where, target);
    case Scale::Nearest:
    case Scale::Integer: break;  // whole factors are nearest-neighbour's copies
  }
  return draw_nearest(expanded, changed, box, where, target);
}

void SoftScaler::fit_grid(const FitRect& where) {
  if (where.w == grid_w_ && where.h == grid_h_) return;
  grid_w_ = where.w, grid_h_ = where.h;
  first_column_.resize(SCREEN_W + 1);
  for (int c = 0; c <= SCREEN_W; ++c) first_column_[static_cast<size_t>(c)] = first_showing(c, where.w, SCREEN_W);
  const int fx = sharp_factor(where.w, SCREEN_W), fy = sharp_factor(where.h, SCREEN_H);
  column_taps_.resize(static_cast<size_t>(where.w));
  for (int i = 0; i < where.w; ++i) column_taps_[static_cast<size_t>(i)] = sharp_tap(i, where.w, SCREEN_W, fx);
  row_taps_.resize(static_cast<size_t>(where.h));
  for (int i = 0; i < where.h; ++i) row_taps_[static_cast<size_t>(i)] = sharp_tap(i, where.h, SCREEN_H, fy);
  beam_.resize(static_cast<size_t>(where.h));
  for (int i = 0; i < where.h; ++i) beam_[static_cast<size_t>(i)] = beam_level(i, where.h);
  line_a_.resize(static_cast<size_t>(where.w));
  line_b_.resize(static_cast<size_t>(where.w));
}

// Screen column c fills the output columns first_column[c] up to
// first_column[c + 1]; output rows that show the same screen row are copies.
FitRect SoftScaler::draw_nearest(const std::array<uint32_t, SCREEN_BYTES>& expanded, const ChangedRows& changed,
                                 const ScreenRect& box, const FitRect& where, const Target& target) {
  int last_row = -1;                   // screen row shown by the previous output row
  const uint32_t* previous = nullptr;  // that output row
  const FitRect part = scaled_part(where, box);
  for (int y = part.y - where.y; y < part.y - where.y + part.h; ++y) {
    const int row = source_of(y, where.h, SCREEN_H);
    const ScreenSpan span = changed[static_cast<size_t>(row)];
    if (span.x0 >= span.x1) continue;
    const int x0 = first_column_[static_cast<size_t>(span.x0)], x1 = first_column_[static_cast<size_t>(span.x1)];
    uint32_t* out = target.row(where.y + y) + where.x;
    if (row == last_row) {
      std::memcpy(out + x0, previous + x0, static_cast<size_t>(x1 - x0) * sizeof(uint32_t));
    } else {
      const uint32_t* in = expanded.data() + row * SCREEN_W;
      int x = x0;
      for (int c = span.x0; c < span.x1; ++c) {
        const uint32_t colour = in[c];
        for (const int end = first_column_[static_cast<size_t>(c) + 1]; x < end; ++x) out[x] = colour;
      }
      last_row = row;
    }
    previous = out;
  }
  return part;
}

// Each output row is one screen row scaled across, or the mix of two.
FitRect SoftScaler::draw_sharp(const std::array<uint32_t, SCREEN_BYTES>& expanded, const ScreenRect& box,
                               const FitRect& where, const Target& target) {
  const std::pair<int, int> columns = tapped_by(column_taps_, box.x0, box.x1), rows = tapped_by(row_taps_, box.y0, box.y1);
  const int x0 = columns.first, x1 = columns.second, y0 = rows.first, y1 = rows.second;
  auto across = [&](int row, std::vector<uint32_t>& line) {
    const uint32_t* in = expanded.data() + row * SCREEN_W;
    for (int x = x0; x < x1; ++x) {
      const Tap& t = column_taps_[static_cast<size_t>(x)];
      line[static_cast<size_t>(x)] = t.weight == 0 ? in[t.first] : mix(in[t.first], in[t.second], t.weight);
    }
  };
  // Each screen row is scaled across once: the rows go down in order, so
  // the two kept are the ones around the output row.
  int a_row = -1, b_row = -1;
  for (int y = y0; y < y1; ++y) {
    const Tap& t = row_taps_[static_cast<size_t>(y)];
    if (t.first == b_row) {
      std::swap(line_a_, line_b_);
      std::swap(a_row, b_row);
    }
    if (t.first != a_row) across(t.first, line_a_);
    a_row = t.first;
    uint32_t* out = target.row(where.y + y) + where.x;
    if (t.weight == 0) {
      std::memcpy(out + x0, line_a_.data() + x0, static_cast<size_t>(x1 - x0) * sizeof(uint32_t));
      continue;
    }
    if (t.second != b_row) across(t.second, line_b_);
    b_row = t.second;
    const uint32_t* a = line_a_.data();
    const uint32_t* b = line_b_.data();
    const auto weight = static_cast<uint32_t>(t.weight);
    for (int x = x0; x < x1; ++x) out[x] = mix(a[x], b[x], weight);
  }
  return y0 < y1 ? FitRect{where.x + x0, where.y + y0, x1 - x0, y1 - y0} : FitRect{where.x, where.y, 0, 0};
}

// Nearest-neighbour across, each screen row scaled once; down, each output
// row the screen row under its centre at its beam's brightness.
FitRect SoftScaler::draw_crt(const std::array<uint32_t, SCREEN_BYTES>& expanded, const ScreenRect& box,
                             const FitRect& where, const Target& target) {
  const FitRect part = scaled_part(where, box);
  const int x0 = part.x - where.x, x1 = x0 + part.w;
  int scaled_row = -1;
  for (int y = part.y - where.y; y < part.y - where.y + part.h; ++y) {
    const int row = source_of(y, where.h, SCREEN_H);
    if (row != scaled_row) {
      const uint32_t* in = expanded.data() + row * SCREEN_W;
      int x = x0;
      for (int c = box.x0; c < box.x1; ++c)
        for (const int end = first_column_[static_cast<size_t>(c) + 1]; x < end; ++x) line_a_[static_cast<size_t>(x)] = in[c];
      scaled_row = row;
    }
    const auto level = static_cast<uint32_t>(beam_[static_cast<size_t>(y)]);
    uint32_t* out = target.row(where.y + y) + where.x;
    dim_row(line_a_.data() + x0, out + x0, x1 - x0, level);
  }
  return part;
}

}  // namespace velmic
