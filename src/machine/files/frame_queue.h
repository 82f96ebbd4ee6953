// The frames of a recording, handed to its encoder on a thread of its own
// through a bounded ring: the frame loop only copies the picture into the
// ring, and waits only when the encoder is a whole ring behind. Memory does
// not grow with the length of the recording: QUEUE_FRAMES pictures.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "machine/common/picture.h"
#include "machine/files/capture.h"

namespace velmic {

// A recording's sink made (its encoder's thread started) and its file
// opened (`Sink::open_file`); null, with `error` set to one line, when
// either cannot be.
template <class Sink>
std::unique_ptr<Sink> start_recording(const std::string& path, std::string& error, CaptureSize size) {
  std::unique_ptr<Sink> sink;
  try {
    sink = std::make_unique<Sink>(size);
  } catch (const std::system_error& e) {
    error = path + ": cannot start the encoder: " + e.what();
    return nullptr;
  }
  if (!sink->open_file(path, error)) return nullptr;
  return sink;
}

class FrameQueue {
 public:
  static constexpr size_t QUEUE_FRAMES = 16;

  // Starts the thread that calls `encode` with each picture in turn; throws
  // std::system_error when it cannot.
  explicit FrameQueue(std::function<void(const Picture&)> encode);
  ~FrameQueue() { close(); }
  FrameQueue(const FrameQueue&) = delete;
  FrameQueue& operator=(const FrameQueue&) = delete;

  // Pictures reach the encoder as they are: the encoder takes its first
  // as whole, whatever its `changed` says (a recording started in the
  // middle of a run knows nothing of the frames before).
  void push(const Picture& picture);
  // Every picture pushed is encoded when this returns; push no more after.
  void close();

 private:
  void encode_queued();  // the thread

  std::function<void(const Picture&)> encode_;
  std::vector<Picture> ring_;
  size_t first_ = 0;               // slot of the oldest picture not yet encoded
  size_t queued_ = 0;              // pictures waiting, from first_ on
  bool closing_ = false;           // no more will come
  std::mutex mutex_;               // guards first_, queued_, closing_
  std::condition_variable ready_;  // a picture was queued, or closing_ set
  std::condition_variable room_;   // a slot was freed
  std::thread worker_;             // last: started once everything above is
};

}  // namespace velmic
