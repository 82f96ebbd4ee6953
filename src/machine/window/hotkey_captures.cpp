/*
 * Turns key presses into capture files without making the display thread encode them. Screenshots,
 * and recordings stopped by key, become jobs in a queue that one worker thread empties in order,
 * while a recording still going at the end of a run is finished on the thread that calls finish().
 * One mutex guards the queue, its flags and the current recording, and one condition variable
 * serves both the worker and whoever waits for it to be idle.
 */
#include "machine/window/hotkey_captures.h"

#include <vector>

#include "machine/common/machine.h"
#include "machine/files/png_sink.h"
#include "machine/files/recording.h"
#include "machine/host/console.h"
#include "machine/host/output_file.h"
#include "machine/host/pictures.h"

namespace velmic {

namespace {

// A recording that counts its frames, for the line that says it is done.
class CountedRecording final : public FrameSink {
 public:
  explicit CountedRecording(std::unique_ptr<FrameSink> inner) : inner_(std::move(inner)) {}
  void frame(const Picture& picture) override {
    ++frames_;
    inner_->frame(picture);
  }
  bool finish(std::string& error) override { return inner_->finish(error); }
  uint64_t frames() const { return frames_; }

 private:
  std::unique_ptr<FrameSink> inner_;
  uint64_t frames_ = 0;
};

}  // namespace

// The worker starts inside the initialiser list, so worker_ has to stay the last member declared:
// the mutex, queue and flags it uses are then already constructed.
HotkeyCaptures::HotkeyCaptures(std::string program, std::string variant, std::string folder, CaptureSize size)
    : program_(std::move(program)), variant_(std::move(variant)), folder_(std::move(folder)), size_(size),
      worker_([this] { run_jobs(); }) {}

// The worker leaves its loop only when the queue is empty, so jobs still queued run before the
// join returns.
HotkeyCaptures::~HotkeyCaptures() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void HotkeyCaptures::say(const std::string& message) const { print_message(program_, printable(message), false); }

std::string HotkeyCaptures::new_name(std::string_view extension) const {
  return capture_file_name(folder_, variant_, local_time_stamp(), extension, path_exists);
}

void HotkeyCaptures::screenshot(const Picture& shown) {
  // Held by shared_ptr because std::function needs a copyable callable; copying the job then does
  // not copy the pixels.
  auto picture = std::make_shared<Picture>(shown);
  add_job([this, picture] { write_screenshot(*picture); });
}

void HotkeyCaptures::write_screenshot(const Picture& picture) {
  const std::string path = new_name("png");
  std::vector<uint8_t> png;
  OutputFile file;
  if (!png_of(picture.pixels, picture.palette, size_, png)) {
    say(path + ": cannot encode the PNG");
    return;
  }
  if (!file.open(path) || !file.write(png.data(), png.size()) || !file.commit()) {
    say("no screenshot: " + file.error());
    file.discard();
    return;
  }
  say("screenshot: " + path);
}

void HotkeyCaptures::start_or_stop_recording(Machine& machine) {
  std::unique_lock lock(mutex_);
  if (recording_) {
    // The move leaves recording_ null, so the next press starts a new recording even if this one
    // is still being finished.
    std::shared_ptr<FrameSink> sink = std::move(recording_);
    const std::string path = recording_path_;
    // Released first because the callback below takes mutex_ again through add_job().
    lock.unlock();
    // Finished once the machine has let it go, on the thread of the files.
    machine.detach_sink(sink, [this, sink, path] { add_job([this, sink, path] { finish_recording(sink, path); }); });
    return;
  }
  const std::string path = new_name(HOTKEY_RECORDING);
  std::string error;
  std::unique_ptr<FrameSink> opened = open_recording(path, error, size_);
  if (!opened) {
    lock.unlock();
    say("no recording: " + error);
    return;
  }
  recording_ = std::make_shared<CountedRecording>(std::move(opened));
  recording_path_ = path;
  machine.attach_sink(recording_);
  lock.unlock();
  say("recording: " + path + " (Shift+F12 stops it)");
}

// `sink` must be a CountedRecording, as the cast is unchecked; both callers pass what recording_
// held.
void HotkeyCaptures::finish_recording(const std::shared_ptr<FrameSink>& sink, const std::string& path) {
  const uint64_t frames = static_cast<const CountedRecording&>(*sink).frames();
  std::string error;
  if (frames == 0) {
    sink->finish(error);
    say("no recording: " + path + ": no frame was shown while it ran");
    return;
  }
  if (!sink->finish(error)) {
    say("no recording: " + error);
    return;
  }
  say("recorded " + std::to_string(frames) + (frames == 1 ? " frame: " : " frames: ") + path);
}

// Between two frames, on the program's thread: the machine hands the
// recording nothing more before it lets it go.
void HotkeyCaptures::finish(Machine& machine) {
  std::unique_lock lock(mutex_);
  std::shared_ptr<FrameSink> sink = std::move(recording_);
  const std::string path = recording_path_;
  lock.unlock();
  if (sink) {
    machine.detach_sink(sink, {});
    finish_recording(sink, path);
  }
  wait_until_idle();
}

void HotkeyCaptures::add_job(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  // Wakes all, since a single wake-up could go to a thread in wait_until_idle() and leave the
  // worker asleep.
  changed_.notify_all();
}

// Not to be called from a job: busy_ stays true until that job returns.
void HotkeyCaptures::wait_until_idle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return jobs_.empty() && !busy_; });
}

void HotkeyCaptures::run_jobs() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return !jobs_.empty() || closing_; });
    if (jobs_.empty()) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    // Set under the same lock as the pop, so an empty queue is not taken for idle while a job is
    // still running.
    busy_ = true;
    lock.unlock();
    job();
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace velmic
