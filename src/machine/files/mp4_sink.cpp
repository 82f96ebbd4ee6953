#include "machine/files/mp4_sink.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <array>
#include <cstring>
#include <system_error>
#include <vector>

#include "machine/common/pixels.h"
#include "machine/files/frame_queue.h"
#include "machine/host/output_file.h"

namespace velmic {

namespace {

constexpr AVRational FRAME_TIME{500, 35043};  // one period of 70.086 Hz, in seconds

// The MP4 as the muxer writes it: it goes back to the start to finish it.
struct MemoryFile {
  std::vector<uint8_t> bytes;
  size_t at = 0;
};

#if LIBAVFORMAT_VERSION_MAJOR >= 61
int write_memory(void* opaque, const uint8_t* data, int size) {
#else
int write_memory(void* opaque, uint8_t* data, int size) {
#endif
  auto* file = static_cast<MemoryFile*>(opaque);
  const size_t end = file->at + static_cast<size_t>(size);
  if (end > file->bytes.size()) file->bytes.resize(end);
  std::memcpy(file->bytes.data() + file->at, data, static_cast<size_t>(size));
  file->at = end;
  return size;
}

int64_t seek_memory(void* opaque, int64_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(opaque);
  const auto size = static_cast<int64_t>(file->bytes.size());
  if (whence & AVSEEK_SIZE) return size;
  const int64_t from = (whence & 3) == SEEK_CUR ? static_cast<int64_t>(file->at) : (whence & 3) == SEEK_END ? size : 0;
  if (from + offset < 0) return -1;
  file->at = static_cast<size_t>(from + offset);
  return from + offset;
}

// libavcodec and libavformat's state for one video: frames in, the MP4's
// bytes out.
class Mp4Encoder {
 public:
  explicit Mp4Encoder(CaptureSize size) : size_(size) {}
  ~Mp4Encoder();
  Mp4Encoder(const Mp4Encoder&) = delete;
  Mp4Encoder& operator=(const Mp4Encoder&) = delete;

  bool start(std::string& error);
  bool add(const Picture& picture, std::string& error);
  // The whole file; false when no frame came or the muxer fails.
  bool finish(std::vector<uint8_t>& out, std::string& error);

 private:
  bool open_codec(std::string& error);
  bool open_muxer(std::string& error);
  bool send(const AVFrame* frame, std::string& error);

  CaptureSize size_;
  AVFormatContext* format_ = nullptr;
  AVStream* stream_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVIOContext* io_ = nullptr;
  SwsContext* colours_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  MemoryFile file_;
  std::vector<uint8_t> indices_;
  int64_t frames_ = 0;
};

Mp4Encoder::~Mp4Encoder() {
  avcodec_free_context(&codec_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  sws_freeContext(colours_);
  if (io_ != nullptr) av_freep(&io_->buffer);
  avio_context_free(&io_);
  avformat_free_context(format_);
}

bool Mp4Encoder::start(std::string& error) {
  av_log_set_level(AV_LOG_QUIET);  // the encoder's chatter is no message of ours; failures are
  if (!open_codec(error) || !open_muxer(error)) return false;
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  colours_ = sws_getContext(size_.width, size_.height, AV_PIX_FMT_PAL8, size_.width, size_.height, AV_PIX_FMT_YUV420P,
                            SWS_POINT, nullptr, nullptr, nullptr);
  if (frame_ == nullptr || packet_ == nullptr || colours_ == nullptr) {
    error = "cannot start the video's conversion";
    return false;
  }
  frame_->format = AV_PIX_FMT_YUV420P;
  frame_->width = size_.width;
  frame_->height = size_.height;
  if (av_frame_get_buffer(frame_, 0) < 0) {
    error = "out of memory";
    return false;
  }
  return true;
}

bool Mp4Encoder::open_codec(std::string& error) {
  const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
  if (h264 == nullptr) h264 = avcodec_find_encoder(AV_CODEC_ID_H264);
  if (h264 == nullptr) {
    error = "this libavcodec has no H.264 encoder";
    return false;
  }
  codec_ = avcodec_alloc_context3(h264);
  if (codec_ == nullptr) {
    error = "out of memory";
    return false;
  }
  codec_->width = size_.width;
  codec_->height = size_.height;
  codec_->time_base = FRAME_TIME;
  codec_->framerate = av_inv_q(FRAME_TIME);
  codec_->pix_fmt = AV_PIX_FMT_YUV420P;
  // Said in the stream, as swscale converts: BT.601's matrix at video range,
  // of sRGB colours. Untagged, browsers read a 720-line video as BT.709, and
  // every colour is off.
  codec_->colorspace = AVCOL_SPC_SMPTE170M;
  codec_->color_range = AVCOL_RANGE_MPEG;
  codec_->color_primaries = AVCOL_PRI_BT709;
  codec_->color_trc = AVCOL_TRC_BT709;
  codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;  // MP4 keeps the headers in its index
  AVDictionary* options = nullptr;
  av_dict_set(&options, "crf", "18", 0);
  const int opened = avcodec_open2(codec_, h264, &options);
  av_dict_free(&options);
  if (opened < 0) {
    error = "cannot start the H.264 encoder";
    return false;
  }
  return true;
}

bool Mp4Encoder::open_muxer(std::string& error) {
  constexpr int BUFFER = 1 << 16;
  if (avformat_alloc_output_context2(&format_, nullptr, "mp4", nullptr) < 0 || format_ == nullptr) {
    error = "this libavformat cannot write MP4";
    return false;
  }
  stream_ = avformat_new_stream(format_, nullptr);
  auto* buffer = static_cast<unsigned char*>(av_malloc(BUFFER));
  if (buffer != nullptr) io_ = avio_alloc_context(buffer, BUFFER, 1, &file_, nullptr, write_memory, seek_memory);
  if (io_ == nullptr) av_free(buffer);
  if (stream_ == nullptr || io_ == nullptr || avcodec_parameters_from_context(stream_->codecpar, codec_) < 0) {
    error = "out of memory";
    return false;
  }
  stream_->time_base = FRAME_TIME;  // the muxer keeps 1/35043: 500 ticks a frame
  stream_->avg_frame_rate = codec_->framerate;
  format_->pb = io_;
  if (avformat_write_header(format_, nullptr) < 0) {
    error = "cannot start the MP4";
    return false;
  }
  return true;
}

bool Mp4Encoder::add(const Picture& picture, std::string& error) {
  capture_pixels(picture.pixels, size_, indices_);
  std::array<uint32_t, 256> colours{};  // as PAL8 takes them: 0xAARRGGBB
  for (size_t i = 0; i < colours.size(); ++i)
    colours[i] = 0xFF000000u | static_cast<uint32_t>(dac_to_8bit(picture.palette[3 * i])) << 16 |
                 static_cast<uint32_t>(dac_to_8bit(picture.palette[3 * i + 1])) << 8 |
                 dac_to_8bit(picture.palette[3 * i + 2]);
  if (av_frame_make_writable(frame_) < 0) {
    error = "out of memory";
    return false;
  }
  const uint8_t* from[4] = {indices_.data(), reinterpret_cast<const uint8_t*>(colours.data()), nullptr, nullptr};
  const int strides[4] = {size_.width, 0, 0, 0};
  sws_scale(colours_, from, strides, 0, size_.height, frame_->data, frame_->linesize);
  frame_->pts = frames_++;
  return send(frame_, error);
}

// The frame (none: the end) into the encoder, and every packet it has
// ready into the MP4.
bool Mp4Encoder::send(const AVFrame* frame, std::string& error) {
  if (avcodec_send_frame(codec_, frame) < 0) {
    error = "the H.264 encoder refused a frame";
    return false;
  }
  for (;;) {
    const int got = avcodec_receive_packet(codec_, packet_);
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
    if (got < 0) {
      error = "the H.264 encoder failed";
      return false;
    }
    if (packet_->duration == 0) packet_->duration = 1;
    av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
    packet_->stream_index = stream_->index;
    if (av_interleaved_write_frame(format_, packet_) < 0) {
      error = "cannot write the MP4";
      return false;
    }
  }
}

bool Mp4Encoder::finish(std::vector<uint8_t>& out, std::string& error) {
  if (frames_ == 0) {
    error = "no frame was shown";
    return false;
  }
  if (!send(nullptr, error)) return false;
  if (av_write_trailer(format_) < 0) {
    error = "cannot finish the MP4";
    return false;
  }
  out.swap(file_.bytes);
  return true;
}

class Mp4Sink final : public FrameSink {
 public:
  explicit Mp4Sink(CaptureSize size) : encoder_(size), queue_([this](const Picture& p) { encode(p); }) {}
  bool open_file(const std::string& path, std::string& error);
  void frame(const Picture& picture) override { queue_.push(picture); }
  bool finish(std::string& error) override;  // an unfinished recording is discarded

 private:
  void encode(const Picture& picture);  // on the queue's thread

  OutputFile file_;
  Mp4Encoder encoder_;
  std::string error_;  // the encoder's, read once its thread has ended
  FrameQueue queue_;   // last: its thread stops before the rest goes
};

bool Mp4Sink::open_file(const std::string& path, std::string& error) {
  if (!file_.open(path)) {
    error = file_.error();
    return false;
  }
  if (encoder_.start(error)) return true;
  error = path + ": " + error;
  return false;
}

void Mp4Sink::encode(const Picture& picture) {
  std::string error;
  if (error_.empty() && !encoder_.add(picture, error)) error_ = file_.path() + ": " + error;
}

bool Mp4Sink::finish(std::string& error) {
  queue_.close();
  std::vector<uint8_t> mp4;
  std::string why;
  if (error_.empty() && !encoder_.finish(mp4, why)) error_ = file_.path() + ": " + why;
  if (error_.empty() && file_.write(mp4.data(), mp4.size()) && file_.commit()) return true;
  error = error_.empty() ? file_.error() : error_;
  file_.discard();
  return false;
}

}  // namespace

std::unique_ptr<FrameSink> open_mp4(const std::string& path, std::string& error, CaptureSize size) {
  return start_recording<Mp4Sink>(path, error, size);
}

}  // namespace velmic
