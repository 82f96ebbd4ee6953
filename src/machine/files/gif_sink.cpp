#include "machine/files/gif_sink.h"

#include <algorithm>
#include <system_error>

namespace velmic {

std::unique_ptr<GifSink> GifSink::open(const std::string& path, std::string& error, CaptureSize size) {
  auto encoder = std::make_unique<GifEncoder>(size);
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

void GifSink::frame(const Picture& picture) {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [&] { return queued_ < queue_.size(); });
  // The encoder reads only slots of queued frames, so this one is ours.
  Picture& slot = queue_[(first_ + queued_) % queue_.size()];
  lock.unlock();
  slot = picture;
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
    const Picture& oldest = queue_[first_];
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
