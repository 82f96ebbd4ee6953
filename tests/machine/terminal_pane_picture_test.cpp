// The terminal backend's picture in real terminals: tmux panes of fixed
// sizes, resized while the program runs, in true colour and in xterm's 256
// colours; the cells capture-pane reads back must be a frame the program
// presented (its --dump, read through a FIFO), scaled by the picture's rule.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "frame_stream.h"
#include "machine/terminal/terminal_picture.h"
#include "tmux_pane.h"
#include "velmic.h"

namespace velmic {
namespace {

using namespace std::chrono_literals;
using Pixels = std::vector<uint8_t>;
using test::FrameStream;
using test::PaneRun;
using test::wait_until_drawing;

// ---- The cells of capture-pane -e ----

constexpr int64_t DEFAULT_COLOUR = -1, NOT_A_HALF_BLOCK = -2;

struct ReadCell {
  int64_t top = NOT_A_HALF_BLOCK, bottom = NOT_A_HALF_BLOCK;
  bool operator==(const ReadCell&) const = default;
};

// A colour of an SGR sequence's parameters from `i` on (after 38 or 48).
int64_t sgr_colour(const std::vector<int>& p, size_t& i) {
  if (i + 1 < p.size() && p[i + 1] == 5 && i + 2 < p.size()) {
    i += 2;
    return p[i];
  }
  if (i + 1 < p.size() && p[i + 1] == 2 && i + 4 < p.size()) {
    const int64_t rgb = int64_t{p[i + 2]} << 16 | p[i + 3] << 8 | p[i + 4];
    i += 4;
    return rgb;
  }
  return NOT_A_HALF_BLOCK;
}

// Rows of cells as capture-pane -e -N prints them: upper half blocks and
// spaces with their colours.
std::vector<std::vector<ReadCell>> read_cells(const std::string& capture) {
  std::vector<std::vector<ReadCell>> rows(1);
  int64_t fg = DEFAULT_COLOUR, bg = DEFAULT_COLOUR;
  for (size_t i = 0; i < capture.size();) {
    if (capture[i] == '\n') {
      rows.emplace_back();
      ++i;
    } else if (capture.compare(i, 2, "\x1b[") == 0) {
      const size_t end = capture.find_first_of("m", i);
      if (end == std::string::npos) break;
      std::vector<int> p{0};
      for (size_t k = i + 2; k < end; ++k) {
        if (capture[k] == ';') p.push_back(0);
        else p.back() = p.back() * 10 + (capture[k] - '0');
      }
      for (size_t k = 0; k < p.size(); ++k) {
        if (p[k] == 0) fg = bg = DEFAULT_COLOUR;
        else if (p[k] == 39) fg = DEFAULT_COLOUR;
        else if (p[k] == 49) bg = DEFAULT_COLOUR;
        else if (p[k] == 38) fg = sgr_colour(p, k);
        else if (p[k] == 48) bg = sgr_colour(p, k);
      }
      i = end + 1;
    } else if (capture.compare(i, 3, "\xe2\x96\x80") == 0) {
      rows.back().push_back({fg, bg});
      i += 3;
    } else {
      rows.back().push_back(capture[i] == ' ' ? ReadCell{bg, bg} : ReadCell{});
      ++i;
    }
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// The cells the program's picture rule gives for `frame` in `cols` x `rows`.
std::vector<std::vector<ReadCell>> expected_cells(const Pixels& frame, Variant variant, ColourDepth depth, int cols,
                                                  int rows) {
  TerminalPicture picture;
  picture.resize(cols, rows);
  picture.set_palette(palette_of(variant), depth);
  std::array<uint8_t, SCREEN_BYTES> screen{};
  std::copy(frame.begin(), frame.end(), screen.begin());
  std::vector<Cell> cells;
  picture.cells_of(screen, cells);
  std::vector<std::vector<ReadCell>> out(static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const Cell& cell = cells[static_cast<size_t>(r * cols + c)];
      out[static_cast<size_t>(r)].push_back({cell.top, cell.bottom});
    }
  return out;
}

// Captures until the pane shows one of the last frames presented (a capture
// may come halfway through the drawing of one). The frame's number from 1,
// or 0 when none matched; `last` is the last capture read.
size_t frame_on_screen(PaneRun& run, FrameStream& stream, Variant variant, ColourDepth depth, int cols, int rows,
                       std::vector<std::vector<ReadCell>>& last) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    last = read_cells(run.tmux().cells());
    const std::vector<Pixels> frames = stream.frames();
    const size_t oldest = frames.size() > 40 ? frames.size() - 40 : 0;
    for (size_t k = frames.size(); k-- > oldest;)
      if (expected_cells(frames[k], variant, depth, cols, rows) == last) return k + 1;
    std::this_thread::sleep_for(20ms);
  }
  return 0;
}

// ---- What the pane shows ----

struct PictureCase {
  const char* name;
  int cols, rows;
  std::optional<std::pair<int, int>> resized_to;
  const char* colorterm;
  Variant variant;
};

void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

class TerminalPane : public testing::TestWithParam<PictureCase> {};

TEST_P(TerminalPane, TheCellsAreTheFramePresentedScaledByTheRule) {
  const PictureCase& c = GetParam();
  const char* program = c.variant == Variant::A ? VELMIC_A_PATH : VELMIC_B_PATH;
  const ColourDepth depth = colour_depth_for(*c.colorterm ? c.colorterm : nullptr);
  FrameStream stream("terminal-frames.fifo");
  PaneRun run(c.cols, c.rows, program, {"--terminal", "--dump", stream.path()}, c.colorterm);
  if (!run.ok()) GTEST_SKIP() << run.why();
  ASSERT_TRUE(wait_until_drawing(run));
  stream.after(10);
  std::vector<std::pair<int, int>> sizes{{c.cols, c.rows}};
  if (c.resized_to) sizes.push_back(*c.resized_to);
  for (const auto& [cols, rows] : sizes) {
    SCOPED_TRACE(std::to_string(cols) + " x " + std::to_string(rows));
    if (cols != c.cols || rows != c.rows) {
      run.tmux().resize(cols, rows);
      stream.after(5);
    }
    std::vector<std::vector<ReadCell>> last;
    const size_t frame = frame_on_screen(run, stream, c.variant, depth, cols, rows, last);
    ASSERT_GT(frame, 0u) << "no capture showed a frame presented; the last had " << last.size() << " rows of "
                         << (last.empty() ? 0 : last[0].size()) << " cells";
    std::printf("%d x %d: the pane showed frame %zu of %zu presented\n", cols, rows, frame, stream.count());
  }
  run.tmux().keys({"q"});
  EXPECT_EQ(run.wait(20s), 1);
}

const PictureCase PICTURE_CASES[] = {
    {"TrueColour80x25", 80, 25, std::nullopt, "truecolor", Variant::A},
    {"TrueColour200x60", 200, 60, std::nullopt, "truecolor", Variant::B},  // B has blue in it, A none
    {"TrueColour120x40ResizedTo90x30", 120, 40, std::pair{90, 30}, "24bit", Variant::A},
    {"Colours256In100x30ResizedTo60x40", 100, 30, std::pair{60, 40}, "", Variant::B},
};
INSTANTIATE_TEST_SUITE_P(Sizes, TerminalPane, testing::ValuesIn(PICTURE_CASES),
                         [](const testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmic
