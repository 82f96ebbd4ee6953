// The PC timer tick: a thread that runs the installed tick handler at the
// 8253's rate, 1193182 / 65536 Hz (about 18.2065 Hz, 54.925 ms).
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "machine/common/interrupt_sources.h"

namespace velmic {

class Ticker final : public TickSource {
 public:
  Ticker() = default;
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;
  ~Ticker() override { set(TickVector{}); }

  TickVector get() const override { return vector_; }
  // An empty vector stops the thread (joined before this returns, so no
  // tick outlives it).
  void set(TickVector vector) override;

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
