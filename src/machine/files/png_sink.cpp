#include "machine/files/png_sink.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <new>
#include <vector>

#include "machine/common/pixels.h"

namespace velmic {

namespace {

// libpng reports errors by a long jump back into encode_png(). Nothing on
// the way holds a destructor, and nothing is printed: the caller reports.
[[noreturn]] void on_png_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_png_warning(png_structp, png_const_charp) {}

// No exception may cross libpng's frames: a failed append is its error.
void append_to(png_structp png, png_bytep data, size_t size) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  bool appended = true;
  try {
    out->insert(out->end(), data, data + size);
  } catch (const std::bad_alloc&) {
    appended = false;
  }
  if (!appended) png_error(png, "out of memory");
}
void flush_nothing(png_structp) {}

// Only trivially destructible locals here: a long jump skips destructors.
// `rows` holds a pointer to each of the image's rows.
bool encode_png(std::vector<uint8_t>& out, CaptureSize size, png_bytep* rows, const png_color* colours) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, append_to, flush_nothing);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, static_cast<png_uint_32>(size.width), static_cast<png_uint_32>(size.height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, colours, 256);
  png_set_rows(png, info, rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool png_of(Frame pixels, Palette palette, CaptureSize size, std::vector<uint8_t>& out) {
  png_color colours[256];
  for (int i = 0; i < 256; ++i)
    colours[i] = {dac_to_8bit(palette[3 * i]), dac_to_8bit(palette[3 * i + 1]), dac_to_8bit(palette[3 * i + 2])};
  std::vector<uint8_t> captured;
  capture_pixels(pixels, size, captured);
  std::vector<png_bytep> rows(static_cast<size_t>(size.height));
  for (size_t y = 0; y < rows.size(); ++y) rows[y] = captured.data() + y * static_cast<size_t>(size.width);
  return encode_png(out, size, rows.data(), colours);
}

std::unique_ptr<PngSink> PngSink::open(const std::string& path, std::optional<uint64_t> wanted,
                                       std::string& error, CaptureSize size) {
  error = check_capture_name(path, "a screenshot", "PNG", "png");
  if (!error.empty()) return nullptr;
  auto sink = std::make_unique<PngSink>();
  sink->size_ = size;
  if (!sink->file_.open(path)) {
    error = sink->file_.error();
    return nullptr;
  }
  sink->wanted_ = wanted;
  return sink;
}

void PngSink::frame(const Picture& picture) {
  last_shown_ = picture.frame;
  if (wanted_ && picture.frame != *wanted_) return;
  kept_ = picture;
}

bool PngSink::finish(std::string& error) {
  if (kept_.frame == 0) {
    file_.discard();
    error = file_.path() + ": " +
            (wanted_ ? "frame " + std::to_string(*wanted_) + " was never shown (the run ended after " +
                           std::to_string(last_shown_) + ")"
                     : std::string("no frame was shown"));
    return false;
  }
  std::vector<uint8_t> png;
  if (!png_of(kept_.pixels, kept_.palette, size_, png)) {
    error = file_.path() + ": cannot encode the PNG";
    file_.discard();
    return false;
  }
  if (file_.write(png.data(), png.size()) && file_.commit()) return true;
  error = file_.error();
  file_.discard();
  return false;
}

}  // namespace velmic
