#include "machine/common/picture.h"

#include <cstring>
#include <utility>

namespace velmic {

namespace {

void copy_rows(const Picture& from, Picture& to, const ScreenRect& rows) {
  if (rows.empty()) return;
  const size_t start = static_cast<size_t>(rows.y0) * SCREEN_W;
  std::memcpy(to.pixels.data() + start, from.pixels.data() + start, static_cast<size_t>(rows.height()) * SCREEN_W);
}

}  // namespace

// The back slot is the producer's alone: filled outside the lock.
void PictureExchange::publish(const Picture& picture) {
  Picture& back = slots_[back_];
  const ScreenRect stale = stale_[back_].united(picture.changed);
  copy_rows(picture, back, ScreenRect::rows(stale.y0, stale.y1).on_screen());
  back.palette = picture.palette;
  back.frame = picture.frame;
  back.version = picture.version;
  back.changed = picture.changed;
  for (int s = 0; s < 3; ++s) stale_[s] = s == back_ ? ScreenRect{} : stale_[s].united(picture.changed);
  std::lock_guard lock(mutex_);
  untaken_ = untaken_.united(picture.changed);
  std::swap(back_, newest_);
  fresh_ = true;
}

bool PictureExchange::take_newest() {
  std::lock_guard lock(mutex_);
  if (!fresh_) return false;
  std::swap(front_, newest_);
  slots_[front_].changed = untaken_;
  untaken_ = ScreenRect{};
  fresh_ = false;
  return true;
}

bool PictureExchange::has_newer() const {
  std::lock_guard lock(mutex_);
  return fresh_;
}

}  // namespace velmic
