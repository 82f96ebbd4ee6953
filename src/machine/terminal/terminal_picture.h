// The screen in a terminal's character cells.
//
// Each cell shows two pixels, one above the other: the upper half block
// U+2580 in the upper pixel's colour on the lower pixel's colour (a space
// in the background colour when they are equal). A cell is about twice as
// tall as wide, so its halves are square pixels, and the 320 x 200 picture
// fills the largest 4:3 rectangle of them that fits, centred between black
// bars; each half shows the screen pixel under its centre. Only the cells
// that differ from what the terminal shows already are written.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/common/fit.h"
#include "platform.h"

namespace velmic {

enum class ColourDepth : uint8_t {
  True,      // 24-bit colour: ESC [ 38 ; 2 ; r ; g ; b m
  Xterm256,  // the 256 colours of xterm: ESC [ 38 ; 5 ; n m
};

// True colour where COLORTERM says "truecolor" or "24bit", else 256 colours.
ColourDepth colour_depth_for(const char* colorterm);

// The xterm colour that looks nearest 0xRRGGBB (by CIEDE2000): of the
// 6 x 6 x 6 cube (16..231) or the grey ramp (232..255). So hues stay where
// xterm has a colour of theirs: variant A's dark green background is green,
// not the grey that is nearer in plain RGB.
uint8_t xterm_colour(uint32_t rgb);
// The colour of xterm's colour `n` (16..255), 0xRRGGBB.
uint32_t rgb_of_xterm(int n);

// Where the picture goes, in half-cell pixels of a terminal `cols` x `rows`
// cells: fit_4_3 of a grid of cols x 2 rows pixels.
FitRect picture_area(int cols, int rows);

// One cell: the colour codes of its upper and lower half (0xRRGGBB, or an
// xterm colour number).
struct Cell {
  uint32_t top = 0, bottom = 0;
  bool operator==(const Cell&) const = default;
};

class TerminalPicture {
 public:
  // The terminal's size; everything is drawn anew at the next draw().
  void resize(int cols, int rows);
  // The DAC's colours as the terminal gets them; everything is drawn anew.
  void set_palette(const std::array<uint8_t, PALETTE_BYTES>& dac, ColourDepth depth);
  // The cells of `screen` (one per cell, row by row).
  void cells_of(const std::array<uint8_t, SCREEN_BYTES>& screen, std::vector<Cell>& cells) const;
  // Appends to `out` what makes the terminal show `screen`: only the cells
  // that changed since the last draw.
  void draw(const std::array<uint8_t, SCREEN_BYTES>& screen, std::string& out);

 private:
  void write_cell(int row, int col, const Cell& cell, std::string& out);
  char* put_colour(char* p, bool foreground, uint32_t code) const;

  int cols_ = 0, rows_ = 0;
  ColourDepth depth_ = ColourDepth::True;
  std::array<uint32_t, 257> codes_{};  // per palette index, and last the bars' black
  std::vector<int> row_source_;        // per half-cell row: its screen row, or -1 in a bar
  std::vector<int> column_source_;     // per column: its screen column, or -1 in a bar
  std::vector<Cell> cells_;            // the frame being drawn
  std::vector<Cell> shown_;            // what the terminal shows
  bool all_stale_ = true;              // shown_ says nothing: draw every cell
  // What the terminal's cursor and colours are at, while drawing.
  int cursor_row_ = -1, cursor_col_ = -1;
  int64_t fg_ = -1, bg_ = -1;
};

}  // namespace velmic
