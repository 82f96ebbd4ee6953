// Screenshots (PNG) and recordings (GIF): decoded with libpng and giflib and
// compared with the frames shown, index for index.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>

#include "machine/files/gif_sink.h"
#include "machine/files/png_sink.h"
#include "run_process.h"
#include "virtual_display.h"
#include "velmic.h"

namespace velmic {
namespace {

using test::run_process;
using Pixels = std::vector<uint8_t>;
using Rgb8 = std::vector<uint8_t>;  // 768 bytes: red, green, blue of 256 entries

using test::read_file;
// Every path here starts with nothing at it.
std::string temp_path(const std::string& name) { return test::fresh_path(name); }

std::vector<Pixels> split_dump(const std::string& dump) {
  std::vector<Pixels> frames;
  for (size_t at = 0; at + SCREEN_BYTES <= dump.size(); at += SCREEN_BYTES)
    frames.emplace_back(dump.begin() + at, dump.begin() + at + SCREEN_BYTES);
  return frames;
}

// 6-bit DAC levels as 8-bit colour components: rounded to nearest, 63 is 255.
Rgb8 scaled(const std::array<uint8_t, PALETTE_BYTES>& dac) {
  Rgb8 rgb;
  for (uint8_t level : dac) rgb.push_back(static_cast<uint8_t>(std::lround(level * 255.0 / 63.0)));
  return rgb;
}

bool leftover_temporaries(const std::string& path) {
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
    if (e.path().filename().string().find(".tmp-") != std::string::npos) return true;
  return false;
}

// ---- PNG ----

struct Png {
  uint32_t width = 0, height = 0;
  int bit_depth = 0, colour_type = 0, interlace = 0;
  Rgb8 palette;
  Pixels pixels;
};

[[noreturn]] void png_failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Only trivially destructible locals: libpng long-jumps here on errors.
bool read_png_stream(std::FILE* file, Png& out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  out.bit_depth = png_get_bit_depth(png, info);
  out.colour_type = png_get_color_type(png, info);
  out.interlace = png_get_interlace_type(png, info);
  png_colorp colours = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &colours, &count) != 0)
    for (int i = 0; i < count; ++i) out.palette.insert(out.palette.end(), {colours[i].red, colours[i].green, colours[i].blue});
  png_bytepp rows = png_get_rows(png, info);
  const size_t row_bytes = png_get_rowbytes(png, info);
  for (uint32_t y = 0; y < out.height; ++y) out.pixels.insert(out.pixels.end(), rows[y], rows[y] + row_bytes);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

std::optional<Png> read_png(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  Png png;
  const bool ok = read_png_stream(file, png);
  std::fclose(file);
  if (!ok) return std::nullopt;
  return png;
}

// A capture's size: the screen's, or at 4:3.
struct Size {
  int width = SCREEN_W, height = SCREEN_H;
};

void expect_png_of(const std::string& path, const Pixels& frame, const Rgb8& palette, Size size = {}) {
  const auto png = read_png(path);
  ASSERT_TRUE(png) << path;
  EXPECT_EQ(png->width, static_cast<uint32_t>(size.width));
  EXPECT_EQ(png->height, static_cast<uint32_t>(size.height));
  EXPECT_EQ(png->bit_depth, 8);
  EXPECT_EQ(png->colour_type, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(png->interlace, PNG_INTERLACE_NONE);
  EXPECT_EQ(png->palette, palette);
  EXPECT_TRUE(png->pixels == frame) << path << ": pixels differ";
}

// ---- GIF ----

// One image of a GIF, and the screen as it stands once the image is drawn.
struct GifImage {
  int left, top, width, height;
  int delay_cs;
  int disposal;
  int transparent;
  bool local_palette;
  Rgb8 palette;  // the table its pixels are in
  Pixels screen;  // the index each pixel was last drawn with
  Pixels colours;  // what a viewer shows: red, green, blue of each pixel
};

struct Gif {
  int width = 0, height = 0;
  std::optional<int> loops;  // the NETSCAPE2.0 loop count
  std::vector<GifImage> images;
};

Rgb8 rgb_of(const ColorMapObject* map) {
  Rgb8 rgb;
  for (int i = 0; i < map->ColorCount; ++i)
    rgb.insert(rgb.end(), {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
  return rgb;
}

std::optional<int> loop_count(const ExtensionBlock* blocks, int count) {
  for (int i = 0; i + 1 < count; ++i) {
    const ExtensionBlock& app = blocks[i];
    const ExtensionBlock& data = blocks[i + 1];
    if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
        std::memcmp(app.Bytes, "NETSCAPE2.0", 11) == 0 && data.Function == CONTINUE_EXT_FUNC_CODE &&
        data.ByteCount == 3 && data.Bytes[0] == 1)
      return data.Bytes[1] | data.Bytes[2] << 8;
  }
  return std::nullopt;
}

std::optional<Gif> read_gif(const std::string& path) {
  int error = 0;
  GifFileType* file = DGifOpenFileName(path.c_str(), &error);
  if (file == nullptr) return std::nullopt;
  if (DGifSlurp(file) != GIF_OK) {
    DGifCloseFile(file, &error);
    return std::nullopt;
  }
  Gif gif;
  gif.width = file->SWidth;
  gif.height = file->SHeight;
  Pixels screen(static_cast<size_t>(gif.width) * gif.height, static_cast<uint8_t>(file->SBackGroundColor));
  Pixels colours(3 * screen.size());
  for (int i = 0; i < file->ImageCount; ++i) {
    const SavedImage& saved = file->SavedImages[i];
    const GifImageDesc& desc = saved.ImageDesc;
    if (i == 0) gif.loops = loop_count(saved.ExtensionBlocks, saved.ExtensionBlockCount);
    GraphicsControlBlock control{};
    control.DelayTime = -1;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(file, i, &control);
    const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : file->SColorMap;
    const Rgb8 palette = map ? rgb_of(map) : Rgb8(768);
    for (int y = 0; y < desc.Height; ++y)
      for (int x = 0; x < desc.Width; ++x) {
        if (desc.Top + y >= gif.height || desc.Left + x >= gif.width) continue;
        const size_t at = (desc.Top + y) * gif.width + desc.Left + x;
        const int index = saved.RasterBits[y * desc.Width + x];
        if (index == control.TransparentColor) continue;  // the pixel shows what was there
        screen[at] = static_cast<uint8_t>(index);
        for (int c = 0; c < 3; ++c) colours[3 * at + c] = palette.at(3 * screen[at] + c);
      }
    gif.images.push_back({desc.Left, desc.Top, desc.Width, desc.Height, control.DelayTime, control.DisposalMode,
                          control.TransparentColor, desc.ColorMap != nullptr, palette, screen, colours});
  }
  DGifCloseFile(file, &error);
  return gif;
}

// What a viewer shows every 2 centiseconds: each image for its delay.
struct Shown {
  Pixels pixels;
  Rgb8 palette;
};
std::vector<Shown> shown_every_2cs(const Gif& gif) {
  std::vector<Shown> shown;
  for (const GifImage& image : gif.images)
    for (int t = 0; t < image.delay_cs; t += 2) shown.push_back({image.screen, image.palette});
  return shown;
}

// Everything a recording of `frames` shown in `palettes` must be.
void expect_gif_of(const std::string& path, const std::vector<Pixels>& frames, const std::vector<Rgb8>& palettes,
                   Size size = {}) {
  const auto gif = read_gif(path);
  ASSERT_TRUE(gif) << path;
  EXPECT_EQ(gif->width, size.width);
  EXPECT_EQ(gif->height, size.height);
  EXPECT_EQ(gif->loops, 0) << "loops for ever";
  ASSERT_FALSE(gif->images.empty());
  EXPECT_EQ(gif->images[0].width * gif->images[0].height, size.width * size.height) << "the first image is whole";
  for (size_t i = 0; i < gif->images.size(); ++i) {
    const GifImage& image = gif->images[i];
    EXPECT_GT(image.delay_cs, 0) << i;
    EXPECT_EQ(image.delay_cs % 2, 0) << i;
    EXPECT_EQ(image.disposal, DISPOSE_DO_NOT) << i;
    // Whole images, the first and those in a new palette, are opaque: no
    // earlier pixel may show through them.
    if (i == 0 || image.palette != gif->images[i - 1].palette) {
      EXPECT_EQ(image.transparent, NO_TRANSPARENT_COLOR) << i;
    }
    // Pixels left from earlier images must look as they would in this one's palette.
    for (size_t at = 0; at < image.screen.size(); ++at)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(image.colours[3 * at + c], image.palette[3 * image.screen[at] + c]) << "image " << i << " pixel " << at;
    if (i == 0) continue;
    const GifImage& before = gif->images[i - 1];
    const bool repeats = image.screen == before.screen && image.palette == before.palette;
    EXPECT_FALSE(repeats && before.delay_cs + 2 <= 65535) << "image " << i << " repeats the one before";
  }
  const std::vector<Shown> shown = shown_every_2cs(*gif);
  ASSERT_EQ(shown.size(), frames.size());
  for (size_t f = 0; f < frames.size(); ++f) {
    ASSERT_TRUE(shown[f].pixels == frames[f]) << "frame " << f + 1 << " differs";
    ASSERT_EQ(shown[f].palette, palettes[f]) << "frame " << f + 1;
  }
}

// ---- the sinks, fed synthetic frames ----

struct Synthetic {
  std::vector<Pixels> frames;
  std::vector<std::array<uint8_t, PALETTE_BYTES>> palettes;
};

std::array<uint8_t, PALETTE_BYTES> ramp_palette(int shift) {
  std::array<uint8_t, PALETTE_BYTES> p{};
  for (int i = 0; i < PALETTE_BYTES; ++i) p[i] = static_cast<uint8_t>((i / 3 + shift * (i % 3 + 1)) % 64);
  return p;
}

// A frame of indices 0 to 249 with a w x h block of `colour` (250 or more)
// at (x, y).
Pixels frame_with_block(int x, int y, int w, int h, uint8_t colour) {
  Pixels f(SCREEN_BYTES);
  for (int i = 0; i < SCREEN_BYTES; ++i) f[i] = static_cast<uint8_t>((i % SCREEN_W + 2 * (i / SCREEN_W)) % 250);
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) f[j * SCREEN_W + i] = colour;
  return f;
}

void feed(FrameSink& sink, const Synthetic& s) {
  for (size_t i = 0; i < s.frames.size(); ++i)
    sink.frame(i + 1, Frame(s.frames[i].data(), SCREEN_BYTES), Palette(s.palettes[i].data(), PALETTE_BYTES));
}

std::vector<Rgb8> scaled_all(const Synthetic& s) {
  std::vector<Rgb8> out;
  for (const auto& p : s.palettes) out.push_back(scaled(p));
  return out;
}

std::string record(const Synthetic& s, const std::string& name) {
  const std::string path = temp_path(name);
  std::string error;
  auto sink = GifSink::open(path, error);
  EXPECT_TRUE(sink) << error;
  if (!sink) return path;
  feed(*sink, s);
  EXPECT_TRUE(sink->finish(error)) << error;
  return path;
}

TEST(GifSink, DecodesToEveryFrameShown) {
  const auto grey = ramp_palette(0), other = ramp_palette(5);
  // Each case: frames (as the block's corner), the palette of each frame
  // (0 or 1), and the images and delays expected after merging.
  struct Step {
    int x, y;
    int palette;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<int> delays;
  };
  const Case cases[] = {
      {"one frame", {{10, 10, 0}}, {2}},
      {"every frame moves", {{0, 0, 0}, {1, 0, 0}, {300, 180, 0}, {5, 150, 0}, {0, 0, 0}}, {2, 2, 2, 2, 2}},
      {"changes only at the corners", {{0, 0, 0}, {310, 190, 0}, {0, 190, 0}, {310, 0, 0}}, {2, 2, 2, 2}},
      {"runs merge", {{7, 7, 0}, {7, 7, 0}, {7, 7, 0}, {9, 9, 0}, {9, 9, 0}, {7, 7, 0}}, {6, 4, 2}},
      {"a new palette is a new image", {{7, 7, 0}, {7, 7, 1}, {7, 7, 1}, {8, 7, 1}, {8, 7, 0}}, {2, 4, 2, 2}},
      {"the first palette can change", {{7, 7, 1}, {7, 7, 0}, {7, 7, 0}}, {2, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Synthetic s;
    for (const Step& step : c.steps) {
      s.frames.push_back(frame_with_block(step.x, step.y, 10, 10, 255));
      s.palettes.push_back(step.palette == 0 ? grey : other);
    }
    const std::string path = record(s, "synthetic.gif");
    expect_gif_of(path, s.frames, scaled_all(s));
    const auto gif = read_gif(path);
    ASSERT_TRUE(gif);
    std::vector<int> delays;
    for (const auto& image : gif->images) delays.push_back(image.delay_cs);
    EXPECT_EQ(delays, c.delays);
    // Only images in a palette other than the first frame's carry a table.
    for (size_t i = 0; i < gif->images.size(); ++i)
      EXPECT_EQ(gif->images[i].local_palette, gif->images[i].palette != gif->images[0].palette) << i;
  }
}

TEST(GifSink, ImagesAfterTheFirstCoverOnlyWhatChanged) {
  const auto palette = ramp_palette(0);
  Synthetic s;
  s.frames = {frame_with_block(0, 0, 4, 4, 250), frame_with_block(100, 50, 4, 4, 250)};
  s.palettes = {palette, palette};
  const auto gif = read_gif(record(s, "area.gif"));
  ASSERT_TRUE(gif);
  ASSERT_EQ(gif->images.size(), 2u);
  const GifImage& second = gif->images[1];
  // The old block at (0, 0) is erased and the new one at (100, 50) drawn.
  EXPECT_EQ(second.left, 0);
  EXPECT_EQ(second.top, 0);
  EXPECT_EQ(second.width, 104);
  EXPECT_EQ(second.height, 54);
}

// Unchanged pixels inside the changed rectangle may be written as the
// image's transparent index, which no changed pixel of it may have.
TEST(GifSink, TransparentIndexIsOneNoChangedPixelHas) {
  const auto palette = ramp_palette(0);
  // A frame of indices 0..249 whose top rows all change, except for a
  // stretch in the middle of each that stays.
  auto changed_rows = [](const Pixels& before, uint8_t shift, int rows) {
    Pixels f = before;
    for (int i = 0; i < rows * SCREEN_W; ++i)
      if (i % SCREEN_W < 100 || i % SCREEN_W >= 200) f[i] = static_cast<uint8_t>((f[i] + shift) % 250);
    return f;
  };
  const Pixels first = frame_with_block(0, 0, 1, 1, 0);
  Pixels every_index = first;  // the changed pixels use all 256 indices: no transparent one
  for (int i = 0; i < 256; ++i) every_index[i] = static_cast<uint8_t>(255 - i);
  Pixels with_250 = changed_rows(first, 7, 20);
  for (int i = 0; i < 20; ++i) with_250[i * SCREEN_W + 150] = 250;  // inside the stretch: it changes
  Synthetic s;
  s.frames = {first, changed_rows(first, 7, 20), changed_rows(changed_rows(first, 7, 20), 3, 40), every_index, with_250};
  s.palettes.assign(s.frames.size(), palette);
  const std::string path = record(s, "transparent.gif");
  expect_gif_of(path, s.frames, scaled_all(s));
  const auto gif = read_gif(path);
  ASSERT_TRUE(gif);
  ASSERT_EQ(gif->images.size(), s.frames.size());
  for (size_t i = 1; i < gif->images.size(); ++i) {
    const GifImage& image = gif->images[i];
    SCOPED_TRACE(i);
    if (i == 3) {
      EXPECT_EQ(image.transparent, NO_TRANSPARENT_COLOR);
      continue;
    }
    ASSERT_NE(image.transparent, NO_TRANSPARENT_COLOR) << "unchanged stretches are worth it here";
    for (size_t at = 0; at < SCREEN_BYTES; ++at) {
      if (s.frames[i][at] == s.frames[i - 1][at]) continue;
      ASSERT_NE(s.frames[i][at], image.transparent) << at;
    }
  }
}

// Seeded random frames for the compressor's corners: noise that fills the
// code table again and again, long runs, stretches that change and stay
// side by side, pixels that change back, few indices and all 256.
TEST(GifSink, RandomFramesDecodeExactly) {
  std::mt19937 rng(20261223);
  auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  Synthetic s;
  Pixels frame(SCREEN_BYTES, 0);
  for (int f = 0; f < 24; ++f) {
    const int colours = f % 3 == 0 ? 256 : 1 + below(12);
    const int patches = 1 + below(30);
    for (int p = 0; p < patches; ++p) {
      const int x = below(SCREEN_W), y = below(SCREEN_H), w = 1 + below(SCREEN_W - x), h = 1 + below(SCREEN_H - y);
      const bool noise = below(2) == 0;
      const auto colour = static_cast<uint8_t>(below(colours));
      for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
          if (below(4) != 0) frame[j * SCREEN_W + i] = noise ? static_cast<uint8_t>(below(colours)) : colour;
    }
    if (f == 9 && !s.frames.empty()) frame = s.frames[f - 2];  // back to an earlier frame
    s.frames.push_back(frame);
    s.palettes.push_back(ramp_palette(f % 7 == 6 ? f : 0));
  }
  expect_gif_of(record(s, "random.gif"), s.frames, scaled_all(s));
}

TEST(GifSink, DelaysNeverOverflowTheirSixteenBits) {
  // 32,767 frames of 2 cs are the most one image can hold.
  const auto palette = ramp_palette(0);
  const Pixels still = frame_with_block(20, 20, 5, 5, 9);
  const std::string path = temp_path("still.gif");
  std::string error;
  auto sink = GifSink::open(path, error);
  ASSERT_TRUE(sink) << error;
  const uint64_t frames = 32767 + 3;
  for (uint64_t n = 1; n <= frames; ++n) sink->frame(n, Frame(still.data(), SCREEN_BYTES), Palette(palette));
  ASSERT_TRUE(sink->finish(error)) << error;
  const auto gif = read_gif(path);
  ASSERT_TRUE(gif);
  ASSERT_EQ(gif->images.size(), 2u);
  EXPECT_EQ(gif->images[0].delay_cs, 65534);
  EXPECT_EQ(gif->images[1].delay_cs, 6);
  EXPECT_TRUE(gif->images[1].screen == still);
}

TEST(GifSink, UnfinishedRecordingLeavesNoFile) {
  const std::string path = temp_path("unfinished.gif");
  {
    std::string error;
    auto sink = GifSink::open(path, error);
    ASSERT_TRUE(sink) << error;
    const Pixels frame = frame_with_block(0, 0, 1, 1, 250);
    const auto palette = ramp_palette(0);
    for (uint64_t n = 1; n <= 40; ++n) sink->frame(n, Frame(frame.data(), SCREEN_BYTES), Palette(palette));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(leftover_temporaries(path));
}

TEST(PngSink, KeepsTheWantedFrameOrTheLast) {
  Synthetic s;
  for (int i = 0; i < 5; ++i) {
    s.frames.push_back(frame_with_block(10 * i, 3 * i, 8, 8, static_cast<uint8_t>(250 + i)));
    s.palettes.push_back(ramp_palette(i));
  }
  struct Case {
    std::optional<uint64_t> wanted;
    size_t expected;  // index into s
  };
  for (const Case& c : {Case{std::nullopt, 4}, Case{1, 0}, Case{3, 2}, Case{5, 4}}) {
    const std::string path = temp_path("synthetic.png");
    std::string error;
    auto sink = PngSink::open(path, c.wanted, error);
    ASSERT_TRUE(sink) << error;
    feed(*sink, s);
    ASSERT_TRUE(sink->finish(error)) << error;
    expect_png_of(path, s.frames[c.expected], scaled(s.palettes[c.expected]));
  }
}

// ---- the program ----

const std::string KEYS = "3:4B,6:48,9:4E,12:4D,15:50,18:4A,21:4B";  // the light moves: frames change

struct Variant_ {
  const char* path;
  Variant variant;
};
const Variant_ VARIANTS[] = {{VELMIC_A_PATH, Variant::A}, {VELMIC_B_PATH, Variant::B}};

TEST(Capture, ScreenshotAndRecordingMatchTheDump) {
  for (const Variant_& v : VARIANTS) {
    SCOPED_TRACE(v.path);
    const std::string dump = temp_path("run.raw"), png = temp_path("run.png"), gif = temp_path("run.gif");
    const auto r = run_process(v.path, {"--headless", "--frames", "30", "--keys", KEYS, "--dump", dump,
                                        "--screenshot", png, "--record", gif});
    ASSERT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<Pixels> frames = split_dump(read_file(dump));
    ASSERT_EQ(frames.size(), 30u);
    const Rgb8 palette = scaled(palette_of(v.variant));
    expect_png_of(png, frames.back(), palette);
    expect_gif_of(gif, frames, std::vector<Rgb8>(frames.size(), palette));
  }
}

TEST(Capture, WindowKeepsWhatItShows) {
  // The window backend feeds the same files, from a virtual X display.
  test::VirtualDisplay display;
  std::string why;
  if (!display.start(why)) GTEST_SKIP() << why;
  setenv("DISPLAY", display.name().c_str(), 1);  // each test runs in a process of its own
  const std::string dump = temp_path("window.raw"), png = temp_path("window.png"), gif = temp_path("window.gif");
  const auto r = run_process(VELMIC_A_PATH, {"--frames", "40", "--keys", KEYS, "--dump", dump, "--screenshot", png,
                                             "--record", gif});
  if (r.exit_code == 2 && r.err.find("no display backend") != std::string::npos)
    GTEST_SKIP() << "built without the window backend";
  ASSERT_EQ(r.exit_code, 1) << r.err;
  const std::vector<Pixels> frames = split_dump(read_file(dump));
  ASSERT_EQ(frames.size(), 40u);
  const Rgb8 palette = scaled(palette_of(Variant::A));
  expect_png_of(png, frames.back(), palette);
  expect_gif_of(gif, frames, std::vector<Rgb8>(frames.size(), palette));
}

// One turn of each variant, decoded frame by frame, and its size against
// gifsicle -O3 on the same frames, made
// whole first (--unoptimize). gifsicle merges palette entries of the same
// colour and renumbers the pixels, so its file keeps the colours but not the
// indices; given a colour table in which every entry differs it must keep
// the indices too, and that is the file to beat.
TEST(Capture, RecordingOfATurnIsNoLargerThanGifsicles) {
  const std::string gifsicle = test::find_in_path("gifsicle");
  ASSERT_FALSE(gifsicle.empty()) << "gifsicle is needed to compare with";
  for (const Variant_& v : VARIANTS) {
    SCOPED_TRACE(v.path);
    const std::string ours = temp_path("turn.gif"), whole = temp_path("whole.gif"), theirs = temp_path("theirs.gif"),
                      distinct = temp_path("distinct.gif");
    const std::string dump = temp_path("turn.raw");
    ASSERT_EQ(run_process(v.path, {"--headless", "--frames", "360", "--record", ours, "--dump", dump}).exit_code, 1);
    const std::vector<Pixels> frames = split_dump(read_file(dump));
    ASSERT_EQ(frames.size(), 360u);
    expect_gif_of(ours, frames, std::vector<Rgb8>(frames.size(), scaled(palette_of(v.variant))));
    std::string file = read_file(ours);
    ASSERT_GT(file.size(), 13u + 768u);
    auto optimised = [&](const std::string& in) {
      EXPECT_EQ(run_process(gifsicle, {"--unoptimize", in, "-o", whole}).exit_code, 0);
      EXPECT_EQ(run_process(gifsicle, {"-O3", whole, "-o", theirs}).exit_code, 0);
      return std::filesystem::file_size(theirs);
    };
    const auto as_colours = optimised(ours);
    for (int i = 0; i < 256; ++i) file.replace(13 + 3 * i, 3, 3, static_cast<char>(i));  // the global table: greys
    std::ofstream(distinct, std::ios::binary) << file;
    const auto as_indices = optimised(distinct);
    std::printf("%s, 360 frames: ours %zu bytes; gifsicle -O3 %ju keeping the indices, %ju keeping only the colours\n",
                v.variant == Variant::A ? "velmic-a" : "velmic-b", file.size(), static_cast<uintmax_t>(as_indices),
                static_cast<uintmax_t>(as_colours));
    EXPECT_LE(file.size(), as_indices);
  }
}

TEST(Capture, PaletteIsScaledSoThat63Is255) {
  struct Case {
    Variant_ v;
    int entry;
    std::array<uint8_t, 3> rgb;
  };
  const Case cases[] = {
      {VARIANTS[0], 32, {0, 49, 0}},      // 6-bit (0, 12, 0)
      {VARIANTS[0], 255, {255, 255, 0}},  // (63, 63, 0)
      {VARIANTS[1], 1, {4, 0, 0}},        // (1, 0, 0)
      {VARIANTS[1], 109, {255, 182, 0}},  // (63, 45, 0)
      {VARIANTS[1], 255, {255, 255, 255}},
  };
  for (const Case& c : cases) {
    const std::string png = temp_path("pal.png"), gif = temp_path("pal.gif");
    const auto r = run_process(c.v.path, {"--headless", "--frames", "2", "--screenshot", png, "--record", gif});
    ASSERT_EQ(r.exit_code, 1) << r.err;
    const auto p = read_png(png);
    const auto g = read_gif(gif);
    ASSERT_TRUE(p && g);
    const std::array<uint8_t, 3> in_png{p->palette[3 * c.entry], p->palette[3 * c.entry + 1], p->palette[3 * c.entry + 2]};
    const Rgb8& gp = g->images.at(0).palette;
    const std::array<uint8_t, 3> in_gif{gp.at(3 * c.entry), gp.at(3 * c.entry + 1), gp.at(3 * c.entry + 2)};
    EXPECT_EQ(in_png, c.rgb) << c.v.path << " entry " << c.entry;
    EXPECT_EQ(in_gif, c.rgb) << c.v.path << " entry " << c.entry;
  }
}

// A frame at `size`, worked out here on its own: each pixel the screen
// pixel under its centre.
Pixels at_size(const Pixels& frame, Size size) {
  Pixels out;
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x) {
      const int sx = (2 * x + 1) * SCREEN_W / (2 * size.width), sy = (2 * y + 1) * SCREEN_H / (2 * size.height);
      out.push_back(frame[static_cast<size_t>(sy) * SCREEN_W + sx]);
    }
  return out;
}

// At 5, each screen pixel is 5 x 6 pixels; at 1 and 2 the rows repeat
// unevenly, as in a window of that size. (A recording at 5 would take too
// much memory to decode here.)
TEST(Capture, At4By3EachPixelIsTheScreenPixelUnderItsCentre) {
  struct Case {
    const char* path;
    Variant variant;
    int scale;
    bool record;
  };
  const Case cases[] = {{VELMIC_A_PATH, Variant::A, 1, true}, {VELMIC_B_PATH, Variant::B, 2, true},
                        {VELMIC_A_PATH, Variant::A, 5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    const Size size{320 * c.scale, 240 * c.scale};
    const std::string dump = temp_path("run.raw"), png = temp_path("run.png"), gif = temp_path("run.gif");
    std::vector<std::string> args{"--headless", "--frames", "30",         "--keys", KEYS, "--dump", dump,
                                  "--screenshot", png,      "--capture-4-3", std::to_string(c.scale)};
    if (c.record) args.insert(args.end(), {"--record", gif});
    const auto r = run_process(c.path, args);
    ASSERT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<Pixels> frames = split_dump(read_file(dump));
    ASSERT_EQ(frames.size(), 30u);
    const Rgb8 palette = scaled(palette_of(c.variant));
    expect_png_of(png, at_size(frames.back(), size), palette, size);
    if (!c.record) continue;
    std::vector<Pixels> scaled_frames;
    for (const Pixels& f : frames) scaled_frames.push_back(at_size(f, size));
    expect_gif_of(gif, scaled_frames, std::vector<Rgb8>(frames.size(), palette), size);
  }
}

// A name says what a file holds: a screenshot named .jpg or a recording
// named .png is refused before anything runs. Names without an extension
// and files that are not regular ones (a device, a pipe) are taken.
TEST(Capture, NameOfAnotherFormatIsRefusedBeforeDrawing) {
  const std::string dir = temp_path("names");
  std::filesystem::create_directories(dir);
  std::filesystem::create_symlink("/dev/null", dir + "/null.jpg");
  struct Case {
    const char* option;
    std::string name;
    bool taken;
  };
  const Case cases[] = {
      {"--screenshot", "shot.jpg", false}, {"--screenshot", "shot.gif", false}, {"--screenshot", "shot.PNG", true},
      {"--screenshot", "shot", true},      {"--screenshot", ".gif", true},      {"--screenshot", "null.jpg", true},
      {"--record", "rec.png", false},      {"--record", "rec.tar", false},      {"--record", "rec.Gif", true},
      {"--record", "rec", true},           {"--record", "null.jpg", true},
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/" + c.name;
    SCOPED_TRACE(std::string(c.option) + " " + path);
    const auto r = run_process(VELMIC_A_PATH, {"--headless", "--frames", "3", c.option, path});
    if (c.taken) {
      EXPECT_EQ(r.exit_code, 1) << r.err;
      EXPECT_TRUE(std::filesystem::exists(path));
      continue;
    }
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "") << "nothing ran";
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(std::string(c.option) == "--screenshot" ? ".png" : ".gif"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST(Capture, ScreenshotFrameIsTheFrameAsked) {
  const std::string dump = temp_path("frames.raw");
  ASSERT_EQ(run_process(VELMIC_B_PATH, {"--headless", "--frames", "25", "--keys", KEYS, "--dump", dump}).exit_code, 1);
  const std::vector<Pixels> frames = split_dump(read_file(dump));
  ASSERT_EQ(frames.size(), 25u);
  const Rgb8 palette = scaled(palette_of(Variant::B));
  for (int n : {1, 4, 13, 25}) {
    const std::string png = temp_path("frame.png");
    const auto r = run_process(VELMIC_B_PATH, {"--headless", "--frames", "25", "--keys", KEYS, "--screenshot", png,
                                               "--screenshot-frame", std::to_string(n)});
    ASSERT_EQ(r.exit_code, 1) << r.err;
    expect_png_of(png, frames[n - 1], palette);
  }
}

TEST(Capture, ScreenshotFrameNeverShownIsReported) {
  // Esc in frame 3 ends the run before frame 5: nothing to write.
  const std::string png = temp_path("late.png");
  const auto r = run_process(VELMIC_A_PATH, {"--headless", "--keys", "3:01", "--screenshot", png,
                                             "--screenshot-frame", "5"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.out, "") << "the run itself ends normally, with its report";
  EXPECT_NE(r.err.find("frame 5"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_FALSE(std::filesystem::exists(png));
  EXPECT_FALSE(leftover_temporaries(png));
}

TEST(Capture, UnwritablePathsAreRefusedBeforeDrawing) {
  const std::string dir = temp_path("refused");
  std::filesystem::create_directories(dir);
  const std::string plain_file = dir + "/plain";
  std::ofstream(plain_file) << "x";
  for (const char* option : {"--screenshot", "--record"}) {
    for (const std::string& path : {std::string("/nonexistent-dir/x"), plain_file + "/under-a-file"}) {
      const auto r = run_process(VELMIC_A_PATH, {"--headless", "--frames", "3", option, path});
      EXPECT_EQ(r.exit_code, 2) << option << " " << path;
      EXPECT_EQ(r.out, "") << "nothing ran";
      EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
  }
  // Files opened before the one refused are dropped with it.
  const std::string dump = temp_path("before.raw"), png = temp_path("before.png");
  const auto r = run_process(VELMIC_A_PATH, {"--headless", "--frames", "3", "--dump", dump, "--screenshot", png,
                                             "--record", "/nonexistent-dir/x.gif"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_FALSE(std::filesystem::exists(dump));
  EXPECT_FALSE(std::filesystem::exists(png));
  EXPECT_FALSE(leftover_temporaries(png));
}

TEST(Capture, FullDeviceIsReported) {
  for (const char* option : {"--screenshot", "--record"}) {
    const auto r = run_process(VELMIC_A_PATH, {"--headless", "--frames", "20", "--keys", KEYS, option, "/dev/full"});
    EXPECT_EQ(r.exit_code, 2) << option;
    EXPECT_NE(r.out, "") << "the run ends normally, with its report";
    EXPECT_NE(r.err.find("/dev/full"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

TEST(Capture, FailedWriteLeavesAnExistingFileAlone) {
  // A file size limit of 512 bytes makes every write past it fail (EFBIG):
  // less than any PNG or GIF of a 256-colour palette.
  for (const char* option : {"--screenshot", "--record"}) {
    const std::string target = temp_path("existing");
    std::ofstream(target) << "the previous file";
    const std::string command = "ulimit -f 1; trap '' XFSZ; exec \"$0\" \"$@\"";
    const auto r = run_process("/bin/sh", {"-c", command, VELMIC_A_PATH, "--headless", "--frames", "20", "--keys",
                                           KEYS, option, target});
    EXPECT_EQ(r.exit_code, 2) << option << r.err;
    EXPECT_NE(r.err.find(target), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(read_file(target), "the previous file") << option;
    EXPECT_FALSE(leftover_temporaries(target)) << option;
  }
}

}  // namespace
}  // namespace velmic
