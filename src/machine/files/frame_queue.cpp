/*
 * Pictures are copied into the ring and encoded from it with the lock released, so a slow encode_
 * holds up push() only when the ring is full.
 */
#include "machine/files/frame_queue.h"

namespace velmic {

FrameQueue::FrameQueue(std::function<void(const Picture&)> encode)
    : encode_(std::move(encode)), ring_(QUEUE_FRAMES), worker_([this] { encode_queued(); }) {}

void FrameQueue::push(const Picture& picture) {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [&] { return queued_ < ring_.size(); });
  // The encoder reads only slots of queued pictures, so this one is ours.
  Picture& slot = ring_[(first_ + queued_) % ring_.size()];
  lock.unlock();
  slot = picture;
  lock.lock();
  // Counted only after the copy, so the worker cannot meet a half-written slot; this relies on one
  // pushing thread.
  ++queued_;
  lock.unlock();
  ready_.notify_one();
}

void FrameQueue::close() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  ready_.notify_one();
  worker_.join();
}

void FrameQueue::encode_queued() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ready_.wait(lock, [&] { return queued_ > 0 || closing_; });
    // closing_ alone does not end the loop: pictures still queued are encoded first.
    if (queued_ == 0) return;
    const Picture& oldest = ring_[first_];
    lock.unlock();
    encode_(oldest);
    lock.lock();
    first_ = (first_ + 1) % ring_.size();
    --queued_;
    room_.notify_one();
  }
}

}  // namespace velmic
