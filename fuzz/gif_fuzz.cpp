// Fuzz target for the GIF encoder of --record: the input is a byte that
// picks the capture's size (capture_of()), then a picture script
// (pictures.h) whose pictures are the frames shown, at most MAX_FRAMES.
//
// The GIF decodes, with giflib, to exactly those frames as captured: each
// image shown for its delay of 2 centiseconds a frame, every pixel the
// frame's palette index in a colour table that is the frame's palette
// scaled to 8 bits. Its
// LZW code streams, read as a decoder reads them, use only codes the table
// has, never need a code wider than 12 bits, and end after exactly the
// image's pixels. No frame at all is refused.
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "machine/common/pixels.h"
#include "machine/files/capture.h"
#include "machine/files/gif_encoder.h"
#include "pictures.h"

namespace velmic::fuzz {
namespace {

constexpr size_t MAX_FRAMES = 8;

using Rgb8 = std::array<uint8_t, PALETTE_BYTES>;

Rgb8 scaled(const std::array<uint8_t, PALETTE_BYTES>& dac) {
  Rgb8 rgb{};
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = dac_to_8bit(dac[i]);
  return rgb;
}

struct Shown {
  std::vector<uint8_t> pixels;
  Rgb8 colours;
};

struct Memory {
  const std::vector<uint8_t>* bytes;
  size_t at = 0;
};

int read_memory(GifFileType* gif, GifByteType* to, int wanted) {
  auto* memory = static_cast<Memory*>(gif->UserData);
  const size_t n = std::min(static_cast<size_t>(wanted), memory->bytes->size() - memory->at);
  std::memcpy(to, memory->bytes->data() + memory->at, n);
  memory->at += n;
  return static_cast<int>(n);
}

// The frames a viewer shows every 2 centiseconds; empty with `error` set
// when giflib cannot read the GIF or it is not one of this program's.
std::vector<Shown> decoded(const std::vector<uint8_t>& gif_bytes, CaptureSize size, std::string& error) {
  Memory memory{&gif_bytes};
  int code = 0;
  GifFileType* gif = DGifOpen(&memory, read_memory, &code);
  if (gif == nullptr) {
    error = std::string("giflib cannot open it: ") + GifErrorString(code);
    return {};
  }
  std::vector<Shown> shown;
  if (DGifSlurp(gif) != GIF_OK) error = std::string("giflib cannot read it: ") + GifErrorString(gif->Error);
  else if (gif->SWidth != size.width || gif->SHeight != size.height) error = "not of the capture's size";
  Shown screen{std::vector<uint8_t>(size.pixels()), {}};
  for (int i = 0; error.empty() && i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& d = image.ImageDesc;
    if (d.Left < 0 || d.Top < 0 || d.Left + d.Width > size.width || d.Top + d.Height > size.height || d.Interlace) {
      error = "image " + std::to_string(i + 1) + " is not a rectangle of the screen";
      break;
    }
    if (i == 0 && static_cast<size_t>(d.Width) * d.Height != size.pixels()) error = "the first image is not whole";
    GraphicsControlBlock control{};
    if (DGifSavedExtensionToGCB(gif, i, &control) != GIF_OK) error = "an image without its control block";
    if (control.DisposalMode != DISPOSE_DO_NOT || control.DelayTime <= 0 || control.DelayTime % 2 != 0)
      error = "image " + std::to_string(i + 1) + ": not drawn over, or a delay not of whole frames";
    const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
    if (map == nullptr || map->ColorCount != 256) {
      error = "image " + std::to_string(i + 1) + " has no table of 256 colours";
      break;
    }
    for (int c = 0; c < 256; ++c) {
      screen.colours[static_cast<size_t>(3 * c)] = map->Colors[c].Red;
      screen.colours[static_cast<size_t>(3 * c + 1)] = map->Colors[c].Green;
      screen.colours[static_cast<size_t>(3 * c + 2)] = map->Colors[c].Blue;
    }
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x) {
        const int index = image.RasterBits[y * d.Width + x];
        const size_t at = static_cast<size_t>(d.Top + y) * static_cast<size_t>(size.width) + static_cast<size_t>(d.Left + x);
        if (index != control.TransparentColor) screen.pixels[at] = static_cast<uint8_t>(index);
      }
    for (int t = 0; t < control.DelayTime; t += 2) shown.push_back(screen);
  }
  DGifCloseFile(gif, &code);
  return shown;
}

// Reads the codes of one image's LZW data (its sub-blocks joined) as a
// decoder does; "" when they are sound.
std::string code_stream_fault(const std::vector<uint8_t>& data, size_t pixels) {
  constexpr int CLEAR = 256, END = 257;
  std::array<uint32_t, 4096> length{};  // pixels of each code's string
  for (int i = 0; i < 256; ++i) length[static_cast<size_t>(i)] = 1;
  size_t bit = 0, decoded = 0;
  int width = 9, next = 258, previous = -1;  // previous: -1 right after a clear
  for (;;) {
    if (bit + static_cast<size_t>(width) > 8 * data.size()) return "the codes end without the end code";
    int code = 0;
    for (int k = 0; k < width; ++k, ++bit) code |= ((data[bit / 8] >> (bit % 8)) & 1) << k;
    if (code == CLEAR) {
      width = 9;
      next = 258;
      previous = -1;
      continue;
    }
    if (code == END) break;
    if (previous < 0 && code >= 256) return "a first code after a clear that is no pixel";
    if (code > next || (code == next && previous < 0)) return "a code the table has not";
    // A decoder's next entry: the previous string and this one's first pixel.
    if (previous >= 0) {
      if (next >= 4096) return "a code past 12 bits: the table was full without a clear";
      length[static_cast<size_t>(next)] = length[static_cast<size_t>(previous)] + 1;
      ++next;
    }
    decoded += length[static_cast<size_t>(code)];
    previous = code;
    if (next >= (1 << width) && width < 12) ++width;
  }
  if (decoded != pixels) return std::to_string(decoded) + " pixels in an image of " + std::to_string(pixels);
  return "";
}

// Walks the GIF's blocks; "" when every image's code stream is sound.
std::string code_streams_fault(const std::vector<uint8_t>& gif) {
  size_t at = 13 + 768;  // the header and the global table
  const auto sub_blocks = [&](std::vector<uint8_t>* into) {
    while (at < gif.size() && gif[at] != 0) {
      const size_t n = gif[at];
      if (into) into->insert(into->end(), gif.begin() + static_cast<ptrdiff_t>(at + 1),
                             gif.begin() + static_cast<ptrdiff_t>(std::min(gif.size(), at + 1 + n)));
      at += 1 + n;
    }
    ++at;
  };
  while (at < gif.size() && gif[at] != 0x3B) {
    if (gif[at] == 0x21) {
      at += 2;
      sub_blocks(nullptr);
    } else if (gif[at] == 0x2C && at + 10 < gif.size()) {
      const size_t pixels = static_cast<size_t>(gif[at + 5] | gif[at + 6] << 8) * (gif[at + 7] | gif[at + 8] << 8);
      const bool local = (gif[at + 9] & 0x80) != 0;
      at += 10 + (local ? 768 : 0);
      if (at >= gif.size() || gif[at] != 8) return "an image whose codes are not of 8-bit pixels";
      ++at;
      std::vector<uint8_t> data;
      sub_blocks(&data);
      if (const std::string fault = code_stream_fault(data, pixels); !fault.empty()) return fault;
    } else {
      return "a block that is none of a GIF's";
    }
  }
  return at + 1 == gif.size() ? "" : "the trailer is not at the end";
}

}  // namespace

// The screen's size mostly; one input in sixteen at 4:3 (320 x 240), one in
// sixty-four at twice that.
CaptureSize capture_of(uint8_t byte) {
  if (byte % 64 == 63) return CaptureSize::at_4_3(2);
  if (byte % 16 == 15) return CaptureSize::at_4_3(1);
  return {};
}

}  // namespace velmic::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmic;
  using namespace velmic::fuzz;
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const CaptureSize capture = capture_of(data[0]);
  GifEncoder stream(capture);
  std::vector<Shown> frames;
  PictureScript script(input.substr(1));
  script.run(MAX_FRAMES, [&](const Picture& picture) {
    stream.add(picture);
    Shown frame{{}, scaled(picture.palette)};
    capture_pixels(picture.pixels, capture, frame.pixels);
    frames.push_back(std::move(frame));
  });
  const bool finished = stream.finish();
  const std::vector<uint8_t>& gif = stream.bytes();
  if (frames.empty()) {
    if (finished || !gif.empty()) broken("a GIF without a frame", input);
    return 0;
  }
  if (!finished) broken("frames shown, but the GIF is refused", input);
  if (const std::string fault = code_streams_fault(gif); !fault.empty()) broken("LZW: " + fault, input);
  std::string error;
  const std::vector<Shown> shown = decoded(gif, capture, error);
  if (!error.empty()) broken(error, input);
  if (shown.size() != frames.size())
    broken(std::to_string(frames.size()) + " frames shown, " + std::to_string(shown.size()) + " decoded", input);
  for (size_t f = 0; f < frames.size(); ++f) {
    if (shown[f].pixels != frames[f].pixels) broken("frame " + std::to_string(f + 1) + " decodes to other pixels", input);
    if (shown[f].colours != frames[f].colours) broken("frame " + std::to_string(f + 1) + " decodes in other colours", input);
  }
  return 0;
}
