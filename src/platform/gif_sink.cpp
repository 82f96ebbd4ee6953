#include "platform/gif_sink.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include "platform/outfile.h"
#include "platform/rgb.h"

namespace velmic {

namespace {

constexpr int MAX_DELAY_CS = 65535;  // the graphics control block holds 16 bits

int write_to_file(GifFileType* gif, const GifByteType* data, int size) {
  auto* file = static_cast<OutputFile*>(gif->UserData);
  return size >= 0 && file->write(data, static_cast<size_t>(size)) ? size : 0;
}

// A GIF colour map of the palette; free it with GifFreeMapObject().
ColorMapObject* colour_map(const std::array<uint8_t, PALETTE_BYTES>& palette) {
  GifColorType colours[256];
  for (int i = 0; i < 256; ++i)
    colours[i] = {dac_to_8bit(palette[3 * i]), dac_to_8bit(palette[3 * i + 1]), dac_to_8bit(palette[3 * i + 2])};
  return GifMakeMapObject(256, colours);
}

struct Area {
  int left, top, width, height;
};
constexpr Area WHOLE_SCREEN{0, 0, SCREEN_W, SCREEN_H};

bool row_differs(const uint8_t* a, const uint8_t* b, int y) {
  return std::memcmp(a + y * SCREEN_W, b + y * SCREEN_W, SCREEN_W) != 0;
}

// The smallest rectangle holding every pixel that differs; a single pixel
// when none does (an image needs at least one).
Area changed_area(const uint8_t* before, const uint8_t* after) {
  int top = 0;
  while (top < SCREEN_H && !row_differs(before, after, top)) ++top;
  if (top == SCREEN_H) return {0, 0, 1, 1};
  int bottom = SCREEN_H - 1;
  while (!row_differs(before, after, bottom)) --bottom;
  int left = SCREEN_W - 1, right = 0;
  for (int y = top; y <= bottom; ++y) {
    const uint8_t* a = before + y * SCREEN_W;  // row y before
    const uint8_t* b = after + y * SCREEN_W;   // row y after
    for (int x = 0; x < left; ++x)
      if (a[x] != b[x]) left = x;
    for (int x = SCREEN_W - 1; x > right; --x)
      if (a[x] != b[x]) right = x;
  }
  return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace

// Writes the GIF as frames arrive. A frame is held back until the next one
// shows whether it stays on the screen longer (the same frame again), since
// its delay goes before its image. After a failure frames are ignored and
// the file is discarded; finish() reports it.
class GifEncoder {
 public:
  GifEncoder() = default;
  GifEncoder(const GifEncoder&) = delete;
  GifEncoder& operator=(const GifEncoder&) = delete;
  ~GifEncoder() { close(); }

  bool open(const std::string& path, std::string& error) {
    if (!file_.open(path)) {
      error = file_.error();
      return false;
    }
    int code = 0;
    gif_ = EGifOpen(&file_, write_to_file, &code);
    if (gif_ == nullptr) {
      error = path + ": cannot encode the GIF: " + GifErrorString(code);
      return false;
    }
    EGifSetGifVersion(gif_, true);
    return true;
  }

  void add(const FrameCopy& frame) {
    if (failed_) return;
    if (held_ && frame == *held_ && held_delay_ + GifSink::FRAME_DELAY_CS <= MAX_DELAY_CS) {
      held_delay_ += GifSink::FRAME_DELAY_CS;
      return;
    }
    if (held_ && !write_held()) return;
    if (!held_) held_ = std::make_unique<FrameCopy>();
    *held_ = frame;
    held_delay_ = GifSink::FRAME_DELAY_CS;
  }

  bool finish(std::string& error) {
    if (!failed_ && !held_) fail(file_.path() + ": no frame was shown");
    if (!failed_) write_held();
    if (!close() && !failed_) fail_in_giflib(close_error_);
    if (!failed_ && !file_.commit()) fail(file_.error());
    error = error_;
    return !failed_;
  }

 private:
  bool write_held() {
    if (!shown_) {
      if (!write_header(held_->palette)) return false;
      shown_ = std::make_unique<FrameCopy>();
    }
    // Pixels left from an image in another palette would change colour:
    // a new palette takes a whole image.
    const bool whole = first_image_ || held_->palette != shown_->palette;
    const Area area = whole ? WHOLE_SCREEN : changed_area(shown_->pixels.data(), held_->pixels.data());
    if (!write_delay(held_delay_) || !write_image(area)) return false;
    *shown_ = *held_;
    first_image_ = false;
    return true;
  }

  bool write_header(const std::array<uint8_t, PALETTE_BYTES>& palette) {
    global_palette_ = palette;
    ColorMapObject* map = colour_map(palette);
    if (map == nullptr) return fail(file_.path() + ": out of memory");
    const bool described = EGifPutScreenDesc(gif_, SCREEN_W, SCREEN_H, 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    if (!described) return fail_in_giflib(gif_->Error);
    // The application extension that makes viewers loop: count 0, for ever.
    static const GifByteType LOOP_FOREVER[3] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") != GIF_OK ||
        EGifPutExtensionBlock(gif_, sizeof LOOP_FOREVER, LOOP_FOREVER) != GIF_OK ||
        EGifPutExtensionTrailer(gif_) != GIF_OK)
      return fail_in_giflib(gif_->Error);
    return true;
  }

  bool write_delay(int centiseconds) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;  // the next image draws over this one
    control.UserInputFlag = false;
    control.DelayTime = centiseconds;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType bytes[4];
    const size_t size = EGifGCBToExtension(&control, bytes);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(size), bytes) != GIF_OK)
      return fail_in_giflib(gif_->Error);
    return true;
  }

  bool write_image(const Area& area) {
    ColorMapObject* local = nullptr;
    if (held_->palette != global_palette_ && (local = colour_map(held_->palette)) == nullptr)
      return fail(file_.path() + ": out of memory");
    const bool described =
        EGifPutImageDesc(gif_, area.left, area.top, area.width, area.height, false, local) == GIF_OK;
    if (local != nullptr) GifFreeMapObject(local);
    if (!described) return fail_in_giflib(gif_->Error);
    for (int y = area.top; y < area.top + area.height; ++y) {
      GifPixelType* row = held_->pixels.data() + y * SCREEN_W + area.left;
      if (EGifPutLine(gif_, row, area.width) != GIF_OK) return fail_in_giflib(gif_->Error);
    }
    // giflib keeps its copy of a local table until the next image, and
    // forgets it without freeing it when that image has none.
    if (gif_->Image.ColorMap != nullptr) {
      GifFreeMapObject(gif_->Image.ColorMap);
      gif_->Image.ColorMap = nullptr;
    }
    return true;
  }

  // Ends giflib's file (the trailer) and frees it; false if that failed.
  bool close() {
    if (gif_ == nullptr) return true;
    const bool closed = EGifCloseFile(gif_, &close_error_) == GIF_OK;
    gif_ = nullptr;
    return closed;
  }

  bool fail_in_giflib(int code) {
    // A failed write has its own message, with the cause.
    if (!file_.error().empty()) return fail(file_.error());
    return fail(file_.path() + ": cannot encode the GIF: " + GifErrorString(code));
  }

  bool fail(const std::string& message) {
    if (!failed_) error_ = message;
    failed_ = true;
    file_.discard();
    return false;
  }

  OutputFile file_;
  GifFileType* gif_ = nullptr;
  std::array<uint8_t, PALETTE_BYTES> global_palette_{};
  std::unique_ptr<FrameCopy> held_;   // the frame waiting for its delay
  int held_delay_ = 0;                // its delay so far, centiseconds
  std::unique_ptr<FrameCopy> shown_;  // the screen as the images so far leave it
  bool first_image_ = true;
  bool failed_ = false;
  std::string error_;
  int close_error_ = 0;
};

std::unique_ptr<GifSink> GifSink::open(const std::string& path, std::string& error) {
  auto encoder = std::make_unique<GifEncoder>();
  if (!encoder->open(path, error)) return nullptr;
  try {
    return std::make_unique<GifSink>(std::move(encoder));
  } catch (const std::system_error& e) {
    error = path + ": cannot start the encoder: " + e.what();
    return nullptr;
  }
}

GifSink::GifSink(std::unique_ptr<GifEncoder> encoder)
    : encoder_(std::move(encoder)), queue_(QUEUE_FRAMES), worker_([this] { encode_queued_frames(); }) {}

GifSink::~GifSink() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  ready_.notify_one();
  worker_.join();
}

void GifSink::frame(uint64_t, Frame pixels, Palette palette) {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [&] { return queued_ < queue_.size(); });
  // The encoder reads only slots of queued frames, so this one is ours.
  FrameCopy& slot = queue_[(first_ + queued_) % queue_.size()];
  lock.unlock();
  std::copy(pixels.begin(), pixels.end(), slot.pixels.begin());
  std::copy(palette.begin(), palette.end(), slot.palette.begin());
  lock.lock();
  ++queued_;
  lock.unlock();
  ready_.notify_one();
}

void GifSink::encode_queued_frames() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ready_.wait(lock, [&] { return queued_ > 0 || closing_; });
    if (queued_ == 0) return;
    const FrameCopy& oldest = queue_[first_];
    lock.unlock();
    encoder_->add(oldest);
    lock.lock();
    first_ = (first_ + 1) % queue_.size();
    --queued_;
    room_.notify_one();
  }
}

bool GifSink::finish(std::string& error) {
  if (worker_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    ready_.notify_one();
    worker_.join();
  }
  return encoder_->finish(error);
}

}  // namespace velmic
