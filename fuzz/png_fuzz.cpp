// Fuzz target for the PNG of --screenshot: the input is a byte that picks
// the capture's size (the screen's mostly; 4:3 at 320 x 240 for one in
// sixteen, at 640 x 480 for one in sixty-four), then a picture script
// (pictures.h), and the picture it leaves is the frame.
//
// The PNG decodes, with libpng, to exactly that frame as captured: 8-bit
// palette indices, not interlaced, the very indices of the capture, and a
// palette of 256 entries that is the frame's palette scaled to 8 bits.
#include <png.h>

#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "machine/common/pixels.h"
#include "machine/files/capture.h"
#include "machine/files/png_sink.h"
#include "pictures.h"

namespace velmic::fuzz {
namespace {

struct Decoded {
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, colour_type = 0, interlace = 0, colours = 0;
  std::array<uint8_t, PALETTE_BYTES> palette{};
  std::vector<uint8_t> pixels;
};

struct Memory {
  const std::vector<uint8_t>* bytes;
  size_t at = 0;
};

[[noreturn]] void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

void read_memory(png_structp png, png_bytep to, size_t wanted) {
  auto* memory = static_cast<Memory*>(png_get_io_ptr(png));
  if (memory->bytes->size() - memory->at < wanted) png_error(png, "the PNG ends early");
  std::memcpy(to, memory->bytes->data() + memory->at, wanted);
  memory->at += wanted;
}

// Only trivially destructible locals: libpng long-jumps here on errors.
bool decode(const std::vector<uint8_t>& bytes, Decoded& out) {
  Memory memory{&bytes};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &memory, read_memory);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  out.bit_depth = png_get_bit_depth(png, info);
  out.colour_type = png_get_color_type(png, info);
  out.interlace = png_get_interlace_type(png, info);
  png_colorp colours = nullptr;
  if (png_get_PLTE(png, info, &colours, &out.colours) != 0)
    for (int i = 0; i < out.colours && i < 256; ++i) {
      out.palette[static_cast<size_t>(3 * i)] = colours[i].red;
      out.palette[static_cast<size_t>(3 * i + 1)] = colours[i].green;
      out.palette[static_cast<size_t>(3 * i + 2)] = colours[i].blue;
    }
  const png_bytepp rows = png_get_rows(png, info);
  const size_t row_bytes = png_get_rowbytes(png, info);
  out.pixels.resize(static_cast<size_t>(out.height) * row_bytes);
  for (png_uint_32 y = 0; y < out.height; ++y) std::memcpy(out.pixels.data() + y * row_bytes, rows[y], row_bytes);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace
}  // namespace velmic::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmic;
  using namespace velmic::fuzz;
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const CaptureSize capture = data[0] % 64 == 63   ? CaptureSize::at_4_3(2)
                              : data[0] % 16 == 15 ? CaptureSize::at_4_3(1)
                                                   : CaptureSize{};
  PictureScript script(input.substr(1));
  script.run(SIZE_MAX, [](const Picture&) {});
  const Picture& frame = script.picture();
  std::vector<uint8_t> png;
  if (!png_of(frame.pixels, frame.palette, capture, png)) broken("no PNG made", input);
  Decoded d;
  if (!decode(png, d)) broken("libpng cannot read the PNG", input);
  if (d.width != static_cast<png_uint_32>(capture.width) || d.height != static_cast<png_uint_32>(capture.height) ||
      d.bit_depth != 8 || d.colour_type != PNG_COLOR_TYPE_PALETTE || d.interlace != PNG_INTERLACE_NONE)
    broken("not an image of the capture's size in 8-bit palette indices, not interlaced", input);
  std::vector<uint8_t> captured;
  capture_pixels(frame.pixels, capture, captured);
  if (d.pixels != captured) broken("other pixels than the frame's", input);
  std::array<uint8_t, PALETTE_BYTES> scaled{};
  for (size_t i = 0; i < scaled.size(); ++i) scaled[i] = dac_to_8bit(frame.palette[i]);
  if (d.colours != 256 || d.palette != scaled) broken("another palette than the frame's", input);
  return 0;
}
