#include "machine/common/picture.h"

#include <utility>

namespace velmic {

void PictureExchange::publish() {
  std::lock_guard lock(mutex_);
  std::swap(back_, newest_);
  fresh_ = true;
}

bool PictureExchange::take_newest() {
  std::lock_guard lock(mutex_);
  if (!fresh_) return false;
  std::swap(front_, newest_);
  fresh_ = false;
  return true;
}

bool PictureExchange::has_newer() const {
  std::lock_guard lock(mutex_);
  return fresh_;
}

}  // namespace velmic
