#include "machine/terminal/terminal_picture.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "machine/common/fit.h"
#include "machine/common/pixels.h"
#include "machine/terminal/colour_difference.h"

namespace velmic {

namespace {

constexpr int BAR = 256;  // the slot of the bars' black in the colour codes
constexpr std::string_view UPPER_HALF = "\xe2\x96\x80";

constexpr int FIRST_XTERM = 16, XTERM_COLOURS = 240;  // the cube and the grey ramp

// The decimal digits of `n` at `p`; returns the end.
char* put_number(char* p, uint32_t n) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (count > 0) *p++ = digits[--count];
  return p;
}

// Per pixel of `scaled`, the screen position under it; -1 outside [start, start + length).
std::vector<int> sources(int scaled, int start, int length, int screen) {
  std::vector<int> map(static_cast<size_t>(std::max(scaled, 0)), -1);
  for (int i = 0; i < length; ++i) map[static_cast<size_t>(start + i)] = source_of(i, length, screen);
  return map;
}

}  // namespace

ColourDepth colour_depth_for(const char* colorterm) {
  if (!colorterm) return ColourDepth::Xterm256;
  const std::string_view value = colorterm;
  return value == "truecolor" || value == "24bit" ? ColourDepth::True : ColourDepth::Xterm256;
}

uint32_t rgb_of_xterm(int n) {
  static constexpr uint32_t LEVELS[] = {0, 95, 135, 175, 215, 255};
  if (n >= 232) {
    const uint32_t grey = static_cast<uint32_t>(8 + 10 * (n - 232));
    return grey << 16 | grey << 8 | grey;
  }
  const int cube = n - 16;
  return LEVELS[cube / 36] << 16 | LEVELS[cube / 6 % 6] << 8 | LEVELS[cube % 6];
}

// The nearest by ΔE00; of equals, the lowest number.
uint8_t xterm_colour(uint32_t rgb) {
  static const std::array<Lab, XTERM_COLOURS> xterm = [] {
    std::array<Lab, XTERM_COLOURS> labs{};
    for (int i = 0; i < XTERM_COLOURS; ++i) labs[static_cast<size_t>(i)] = lab_of(rgb_of_xterm(FIRST_XTERM + i));
    return labs;
  }();
  const Lab wanted = lab_of(rgb & 0xFFFFFF);
  int best = 0;
  double best_difference = ciede2000(wanted, xterm[0]);
  for (int i = 1; i < XTERM_COLOURS; ++i) {
    const double difference = ciede2000(wanted, xterm[static_cast<size_t>(i)]);
    if (difference < best_difference) best = i, best_difference = difference;
  }
  return static_cast<uint8_t>(FIRST_XTERM + best);
}

FitRect picture_area(int cols, int rows) { return fit_4_3(std::max(cols, 0), 2 * std::max(rows, 0)); }

void TerminalPicture::resize(int cols, int rows) {
  cols_ = std::max(cols, 0);
  rows_ = std::max(rows, 0);
  const FitRect area = picture_area(cols_, rows_);
  row_source_ = sources(2 * rows_, area.y, area.h, SCREEN_H);
  column_source_ = sources(cols_, area.x, area.w, SCREEN_W);
  all_stale_ = true;
}

void TerminalPicture::set_palette(const std::array<uint8_t, PALETTE_BYTES>& dac, ColourDepth depth) {
  depth_ = depth;
  const PixelTable pixels = make_pixel_table(dac);  // as the window shows them
  for (size_t i = 0; i < pixels.size(); ++i) {
    const uint32_t rgb = pixels[i] & 0xFFFFFF;
    codes_[i] = depth == ColourDepth::True ? rgb : xterm_colour(rgb);
  }
  codes_[BAR] = depth == ColourDepth::True ? 0 : 16;  // the cube's black
  all_stale_ = true;
}

void TerminalPicture::cells_of(const std::array<uint8_t, SCREEN_BYTES>& screen, std::vector<Cell>& cells) const {
  cells.resize(static_cast<size_t>(cols_) * static_cast<size_t>(rows_));
  const auto code = [&](int source_row, int source_col) {
    if (source_row < 0 || source_col < 0) return codes_[BAR];
    return codes_[screen[static_cast<size_t>(source_row * SCREEN_W + source_col)]];
  };
  Cell* cell = cells.data();
  for (int r = 0; r < rows_; ++r) {
    const int upper = row_source_[static_cast<size_t>(2 * r)], lower = row_source_[static_cast<size_t>(2 * r + 1)];
    for (int c = 0; c < cols_; ++c, ++cell) {
      const int column = column_source_[static_cast<size_t>(c)];
      *cell = {code(upper, column), code(lower, column)};
    }
  }
}

void TerminalPicture::draw(const std::array<uint8_t, SCREEN_BYTES>& screen, std::string& out) {
  cells_of(screen, cells_);
  if (all_stale_ || shown_.size() != cells_.size()) {
    shown_.assign(cells_.size(), Cell{});
    cursor_row_ = cursor_col_ = -1;
    fg_ = bg_ = -1;
  }
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < cols_; ++c) {
      const size_t k = static_cast<size_t>(r) * static_cast<size_t>(cols_) + static_cast<size_t>(c);
      if (!all_stale_ && cells_[k] == shown_[k]) continue;
      write_cell(r, c, cells_[k], out);
      shown_[k] = cells_[k];
    }
  all_stale_ = false;
}

void TerminalPicture::write_cell(int row, int col, const Cell& cell, std::string& out) {
  char text[80];  // a cursor move, both colours and the half block at most
  char* p = text;
  if (row != cursor_row_ || col != cursor_col_) {
    *p++ = '\x1b';
    *p++ = '[';
    p = put_number(p, static_cast<uint32_t>(row + 1));
    *p++ = ';';
    p = put_number(p, static_cast<uint32_t>(col + 1));
    *p++ = 'H';
  }
  // Two equal halves are a space in the background colour.
  const bool half_block = cell.top != cell.bottom;
  const bool new_fg = half_block && fg_ != cell.top, new_bg = bg_ != cell.bottom;
  if (new_fg || new_bg) {
    *p++ = '\x1b';
    *p++ = '[';
    if (new_fg) p = put_colour(p, true, cell.top);
    if (new_fg && new_bg) *p++ = ';';
    if (new_bg) p = put_colour(p, false, cell.bottom);
    *p++ = 'm';
  }
  if (new_fg) fg_ = cell.top;
  if (new_bg) bg_ = cell.bottom;
  if (half_block) {
    for (const char c : UPPER_HALF) *p++ = c;
  } else {
    *p++ = ' ';
  }
  out.append(text, static_cast<size_t>(p - text));
  cursor_row_ = row;
  // Autowrap is off: the cursor stays in the last column.
  cursor_col_ = col + 1 < cols_ ? col + 1 : -1;
}

// "38;2;r;g;b" or "38;5;n" (48 for the background) at `p`; returns the end.
char* TerminalPicture::put_colour(char* p, bool foreground, uint32_t code) const {
  *p++ = foreground ? '3' : '4';
  *p++ = '8';
  *p++ = ';';
  if (depth_ == ColourDepth::True) {
    *p++ = '2';
    *p++ = ';';
    p = put_number(p, code >> 16);
    *p++ = ';';
    p = put_number(p, code >> 8 & 0xFF);
    *p++ = ';';
    p = put_number(p, code & 0xFF);
  } else {
    *p++ = '5';
    *p++ = ';';
    p = put_number(p, code);
  }
  return p;
}

}  // namespace velmic
