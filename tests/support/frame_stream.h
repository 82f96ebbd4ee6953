// The frames of --dump as a program writes them, read from a FIFO by a
// thread of their own, for the tests that watch a running program.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "run_process.h"
#include "types.h"

namespace velmic::test {

class FrameStream {
 public:
  using Clock = std::chrono::steady_clock;
  using Pixels = std::vector<uint8_t>;

  // Without `keep_frames` only a hash of each frame is kept, for runs too
  // long to hold them.
  explicit FrameStream(const std::string& name = "frames.fifo", bool keep_frames = true)
      : path_(fresh_path(name)), keep_frames_(keep_frames) {
    if (mkfifo(path_.c_str(), 0600) == 0) fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ >= 0) reader_ = std::thread([this] { read_frames(); });
  }
  ~FrameStream() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) close(fd_);
    std::filesystem::remove(path_);
  }
  const std::string& path() const { return path_; }
  size_t count() {
    std::lock_guard lock(mutex_);
    return hashes_.size();
  }
  // FNV-1a (64 bits) of each frame.
  std::vector<uint64_t> hashes() {
    std::lock_guard lock(mutex_);
    return hashes_;
  }
  Pixels frame(size_t i) {
    std::lock_guard lock(mutex_);
    return frames_.at(i);
  }
  std::vector<Pixels> frames() {
    std::lock_guard lock(mutex_);
    return frames_;
  }
  // True once `n` frames have come.
  bool wait_for(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto end = Clock::now() + timeout;
    while (count() < n && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return count() >= n;
  }
  // Waits for `n` more frames and returns the count then.
  size_t after(size_t n) {
    const size_t target = count() + n;
    wait_for(target);
    return count();
  }

 private:
  void read_frames() {
    Pixels partial;
    std::vector<uint8_t> buffer(1 << 16);
    while (!stop_) {
      // No POLLHUP before the program has opened the FIFO: it waits for it.
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = read(fd_, buffer.data(), buffer.size());
      if (n <= 0) {
        if (n == 0 || errno != EAGAIN) break;
        continue;
      }
      partial.insert(partial.end(), buffer.begin(), buffer.begin() + n);
      size_t whole = partial.size() / SCREEN_BYTES;
      std::lock_guard lock(mutex_);
      for (size_t i = 0; i < whole; ++i) {
        const auto first = partial.begin() + static_cast<ptrdiff_t>(i * SCREEN_BYTES);
        uint64_t hash = 0xcbf29ce484222325;
        for (auto b = first; b != first + SCREEN_BYTES; ++b) hash = (hash ^ *b) * 0x100000001b3;
        hashes_.push_back(hash);
        if (keep_frames_) frames_.emplace_back(first, first + SCREEN_BYTES);
      }
      partial.erase(partial.begin(), partial.begin() + whole * SCREEN_BYTES);
    }
  }

  std::string path_;
  bool keep_frames_;
  int fd_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_ = false;
  std::mutex mutex_;
  std::vector<Pixels> frames_;    // when kept
  std::vector<uint64_t> hashes_;  // one a frame
};

}  // namespace velmic::test
