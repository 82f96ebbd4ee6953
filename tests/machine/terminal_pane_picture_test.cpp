// The terminal backend's picture in real terminals: tmux panes of fixed
// sizes, resized while the program runs, in true colour and in xterm's 256
// colours; the cells capture-pane reads back must be a frame the program
// presented (its --dump, read through a FIFO), scaled by the picture's rule.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <map>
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
using CellRows = std::vector<std::vector<ReadCell>>;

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
CellRows read_cells(const std::string& capture) {
  CellRows rows(1);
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

// The cells the program's picture rule gives for the frames of one run in
// `cols` x `rows`, each frame's worked out once: the rule's colours are
// chosen once (in 256 colours, a CIEDE2000 search for each of the 256, dear
// under an emulator), and a frame's cells are kept while it is among the
// newest, for every capture that may show it.
class ExpectedCells {
 public:
  ExpectedCells(FrameStream& stream, Variant variant, ColourDepth depth, int cols, int rows)
      : stream_(stream), cols_(cols), rows_(rows) {
    picture_.resize(cols, rows);
    picture_.set_palette(palette_of(variant), depth);
  }
  // The cells of the stream's frame `k` (from 0).
  const CellRows& of(size_t k) {
    auto it = cells_of_frame_.find(k);
    if (it == cells_of_frame_.end()) it = cells_of_frame_.emplace(k, work_out(stream_.frame(k))).first;
    return it->second;
  }
  // Forgets the frames before `k`.
  void forget_before(size_t k) { cells_of_frame_.erase(cells_of_frame_.begin(), cells_of_frame_.lower_bound(k)); }

 private:
  CellRows work_out(const Pixels& frame) {
    std::copy(frame.begin(), frame.end(), screen_.begin());
    picture_.cells_of(screen_, cells_);
    CellRows out(static_cast<size_t>(rows_));
    for (int r = 0; r < rows_; ++r)
      for (int c = 0; c < cols_; ++c) {
        const Cell& cell = cells_[static_cast<size_t>(r * cols_ + c)];
        out[static_cast<size_t>(r)].push_back({cell.top, cell.bottom});
      }
    return out;
  }

  FrameStream& stream_;
  int cols_, rows_;
  TerminalPicture picture_;
  std::array<uint8_t, SCREEN_BYTES> screen_{};
  std::vector<Cell> cells_;
  std::map<size_t, CellRows> cells_of_frame_;
};

// Captures until the pane shows one of the last 40 frames presented (a
// capture may come halfway through the drawing of one). The frame's number
// from 1, or 0 when none matched; `last` is the last capture read.
size_t frame_on_screen(PaneRun& run, ExpectedCells& expected, FrameStream& stream, CellRows& last) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    last = read_cells(run.tmux().cells());
    const size_t count = stream.count();
    const size_t oldest = count > 40 ? count - 40 : 0;
    expected.forget_before(oldest);
    for (size_t k = count; k-- > oldest;)
      if (expected.of(k) == last) return k + 1;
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
    ExpectedCells expected(stream, c.variant, depth, cols, rows);
    CellRows last;
    const size_t frame = frame_on_screen(run, expected, stream, last);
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
