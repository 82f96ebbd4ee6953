#include "image_files.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "run_process.h"

namespace velmic::test {

Rgb8 scaled(const std::array<uint8_t, PALETTE_BYTES>& dac) {
  Rgb8 rgb;
  for (uint8_t level : dac) rgb.push_back(static_cast<uint8_t>(std::lround(level * 255.0 / 63.0)));
  return rgb;
}

namespace {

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

}  // namespace

std::optional<Png> read_png(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  Png png;
  const bool ok = read_png_stream(file, png);
  std::fclose(file);
  if (!ok) return std::nullopt;
  return png;
}

void expect_png_of(const std::string& path, const Pixels& frame, const Rgb8& palette, Size size) {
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

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

void expect_gif_of(const std::string& path, const std::vector<Pixels>& frames, const std::vector<Rgb8>& palettes,
                   Size size) {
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

}  // namespace velmic::test

namespace velmic::test {

std::optional<Animation> decode_with_pil(const std::string& path, std::string& error) {
  const std::string out = path + ".indices";
  const auto r = run_process("/usr/bin/python3", {VELMIC_SOURCE_DIR "/tests/support/pil_frames.py", path, out});
  if (r.exit_code != 0) {
    error = "PIL: " + r.err;
    return std::nullopt;
  }
  Animation a;
  std::istringstream text(r.out);
  size_t count = 0;
  std::string palette_hex;
  text >> a.width >> a.height >> count >> a.loops >> palette_hex;
  for (size_t i = 0; i + 1 < palette_hex.size(); i += 2)
    a.palette.push_back(static_cast<uint8_t>(std::stoi(palette_hex.substr(i, 2), nullptr, 16)));
  for (double d; text >> d;) a.durations_ms.push_back(d);
  const std::string indices = read_file(out);
  std::remove(out.c_str());
  const size_t frame_bytes = static_cast<size_t>(a.width) * static_cast<size_t>(a.height);
  if (!text.eof() || a.durations_ms.size() != count || indices.size() != count * frame_bytes) {
    error = "PIL's output does not add up: " + r.out.substr(0, 200);
    return std::nullopt;
  }
  for (size_t f = 0; f < count; ++f)
    a.frames.emplace_back(indices.begin() + static_cast<ptrdiff_t>(f * frame_bytes),
                          indices.begin() + static_cast<ptrdiff_t>((f + 1) * frame_bytes));
  return a;
}

std::vector<Pixels> decode_with_ffmpeg(const std::string& path, Size size, std::string& error,
                                       const std::vector<size_t>& only) {
  const std::string out = path + ".ffmpeg";
  std::vector<std::string> args{"-v", "error", "-y", "-i", path, "-fps_mode", "passthrough"};
  if (!only.empty()) {
    std::string select = "select=";
    for (size_t n : only) select += (select.size() > 7 ? "+" : "") + std::string("eq(n\\,") + std::to_string(n) + ")";
    args.insert(args.end(), {"-vf", select});
  }
  args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt", "rgb24", out});
  const auto r = run_process("/usr/bin/ffmpeg", args);
  const std::string bytes = read_file(out);
  std::remove(out.c_str());
  const size_t frame = 3 * static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
  if (r.exit_code != 0 || !r.err.empty() || bytes.size() % frame != 0) {
    error = "ffmpeg: " + r.err;
    return {};
  }
  std::vector<Pixels> frames;
  for (size_t at = 0; at < bytes.size(); at += frame)
    frames.emplace_back(bytes.begin() + static_cast<ptrdiff_t>(at), bytes.begin() + static_cast<ptrdiff_t>(at + frame));
  return frames;
}

Pixels colours_of(const Pixels& frame, const Rgb8& palette) {
  Pixels out;
  out.reserve(3 * frame.size());
  for (uint8_t index : frame) out.insert(out.end(), palette.begin() + 3 * index, palette.begin() + 3 * index + 3);
  return out;
}

void expect_apng_of(const std::string& path, const std::vector<Pixels>& frames, const Rgb8& palette, Size size) {
  std::string error;
  const auto a = decode_with_pil(path, error);
  ASSERT_TRUE(a) << error;
  EXPECT_EQ(a->width, size.width);
  EXPECT_EQ(a->height, size.height);
  EXPECT_EQ(a->loops, 0) << "loops for ever";
  EXPECT_TRUE(a->palette == palette) << "the palette";
  // A frame equal to the one before shows one period longer instead.
  std::vector<Pixels> distinct;
  std::vector<int> periods;
  for (const Pixels& f : frames) {
    if (distinct.empty() || f != distinct.back()) {
      distinct.push_back(f);
      periods.push_back(0);
    }
    ++periods.back();
  }
  ASSERT_EQ(a->frames.size(), distinct.size());
  constexpr double PERIOD_MS = 1000.0 * 500 / 35043;
  for (size_t i = 0; i < distinct.size(); ++i) {
    ASSERT_TRUE(a->frames[i] == distinct[i]) << "frame " << i + 1 << " decodes to other indices";
    EXPECT_NEAR(a->durations_ms[i], periods[i] * PERIOD_MS, 1e-9) << "frame " << i + 1;
  }
  const std::vector<Pixels> by_ffmpeg = decode_with_ffmpeg(path, size, error);
  ASSERT_EQ(by_ffmpeg.size(), distinct.size()) << error;
  for (size_t i = 0; i < distinct.size(); ++i)
    ASSERT_TRUE(by_ffmpeg[i] == colours_of(distinct[i], palette)) << "frame " << i + 1 << " decodes to other colours in ffmpeg";
}

Pixels at_size(const Pixels& frame, Size size) {
  Pixels out;
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x) {
      const int sx = (2 * x + 1) * SCREEN_W / (2 * size.width), sy = (2 * y + 1) * SCREEN_H / (2 * size.height);
      out.push_back(frame[static_cast<size_t>(sy) * SCREEN_W + sx]);
    }
  return out;
}

}  // namespace velmic::test
