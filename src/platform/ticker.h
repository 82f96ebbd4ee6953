// The PC timer tick: a thread that runs the installed tick handler at the
// 8253's rate, 1193182 / 65536 Hz (about 18.2065 Hz, 54.925 ms).
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/platform.h"

namespace velmic {

class Ticker {
 public:
  Ticker() = default;
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;
  ~Ticker() { set(TickVector{}); }

  TickVector get() const { return vector_; }
  // Installs a handler; an empty vector stops the thread (joined before
  // this returns, so no tick outlives it).
  void set(TickVector vector);

 private:
  void run(TickVector vector);
  void stop();

  TickVector vector_{};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
};

}  // namespace velmic
