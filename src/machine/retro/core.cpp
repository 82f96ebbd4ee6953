#include "machine/retro/core.h"

#include <cstdio>
#include <cstring>
#include <thread>

#include "machine/common/machine.h"
#include "machine/common/pixels.h"
#include "machine/keys/key_buffer.h"
#include "machine/keys/pc_keys.h"
#include "machine/retro/frame_clock.h"
#include "machine/retro/program_state.h"
#include "machine/retro/retro_keys.h"
#include "machine/retro/retro_display.h"

namespace velmic {

const std::array<JoypadKey, 7> JOYPAD_KEYS{{
    {RETRO_DEVICE_ID_JOYPAD_LEFT, 80, "Light left (Left arrow)"},
    {RETRO_DEVICE_ID_JOYPAD_RIGHT, 79, "Light right (Right arrow)"},
    {RETRO_DEVICE_ID_JOYPAD_UP, 82, "Light up (Up arrow)"},
    {RETRO_DEVICE_ID_JOYPAD_DOWN, 81, "Light down (Down arrow)"},
    {RETRO_DEVICE_ID_JOYPAD_R, 87, "Light nearer (keypad +)"},
    {RETRO_DEVICE_ID_JOYPAD_L, 86, "Light farther (keypad -)"},
    {RETRO_DEVICE_ID_JOYPAD_START, 41, "End with the frame rate (Esc)"},
}};

namespace {

class NoBreaks final : public BreakSource {
 public:
  bool requested() override { return false; }
};

// Silence in the frame's share of the emulated time, exactly: the samples
// due once `frames` frames have run.
uint64_t samples_after(uint64_t frames) { return frames * 44100 * 800 * 449 / 25175000; }

// The state's layout: a header that names what wrote it, the core's own
// part (the clock, the buttons, the keys typed since the last frame), the
// program's, and a checksum of everything before it.
constexpr char MAGIC[8] = {'v', 'e', 'l', 'm', 'i', 'c', 'S', 'T'};
constexpr uint32_t FORMAT = 1;
constexpr size_t VERSION_BYTES = 16;

uint64_t checksum(std::span<const uint8_t> bytes) {  // FNV-1a
  uint64_t h = 14695981039346656037ull;
  for (const uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;  // wraps modulo 2^64
  return h;
}

class Writer {
 public:
  explicit Writer(std::span<uint8_t> out) : out_(out) {}
  template <class T> void put(const T& value) { bytes(&value, sizeof value); }
  void bytes(const void* data, size_t n) {
    std::memcpy(out_.data() + at_, data, n);
    at_ += n;
  }
  std::span<uint8_t> rest() { return out_.subspan(at_); }
  size_t at() const { return at_; }

 private:
  std::span<uint8_t> out_;
  size_t at_ = 0;
};

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> in) : in_(in) {}
  template <class T> T get() {
    T value;
    std::memcpy(&value, in_.data() + at_, sizeof value);
    at_ += sizeof value;
    return value;
  }
  std::span<const uint8_t> take(size_t n) {
    const auto s = in_.subspan(at_, n);
    at_ += n;
    return s;
  }

 private:
  std::span<const uint8_t> in_;
  size_t at_ = 0;
};

constexpr size_t BUTTON_BYTES = 2 * sizeof(uint32_t) + 1;
constexpr size_t KEY_BYTES = 5;
constexpr size_t CORE_BYTES = sizeof MAGIC + sizeof FORMAT + VERSION_BYTES + 1 + sizeof(uint64_t) +
                              JOYPAD_KEYS.size() * BUTTON_BYTES + 1 + KeyBuffer::CAPACITY * KEY_BYTES;

}  // namespace

// One run of the program: the machine, the program on it, and its thread.
struct Core::Run {
  explicit Run(Variant variant) : program(machine, variant) {
    thread = std::thread([this] {
      machine.run([this] { program.START(); });
      display.program_returned();
    });
    display.wait_for_program();
  }
  // An end from outside: the key check after the frame waiting sees Esc.
  ~Run() {
    if (!display.program_done()) {
      machine.request_end();
      display.step();
    }
    thread.join();
  }

  RetroDisplay display;
  FrameClock clock;
  NoBreaks breaks;
  Machine machine{Options{}, display, breaks, clock};
  VelmicProgram program;
  std::thread thread;
};

Core::Core(Variant variant, std::string version) : variant_(variant), version_(std::move(version)) {}

Core::~Core() = default;

void Core::load() {
  run_ = std::make_unique<Run>(variant_);
  buttons_ = {};
  typed_.clear();
  end_reported_ = false;
}

void Core::unload() { run_.reset(); }

void Core::reset() {
  run_.reset();  // the old run ends before the new one starts
  load();
}

void Core::key(bool down, unsigned keycode, uint16_t modifiers) {
  if (!down || typed_.size() >= static_cast<size_t>(KeyBuffer::CAPACITY)) return;  // more would be lost anyway
  // The frontend has a pause of its own: a machine held by Pause would keep
  // the program from ever handing retro_run() its frame.
  const std::optional<KeyPress> press = press_of_retro_key(keycode, modifiers);
  if (press && !bios_holds(*press)) typed_.push_back(*press);
}

void Core::frame() {
  if (!run_) return;
  press_input();
  run_->clock.advance();
  run_->display.step();
  if (run_->display.program_done() && !end_reported_) report_end();
  send_frame();
  send_silence();
}

// The keys typed since the last frame, then the buttons.
void Core::press_input() {
  for (const KeyPress& press : typed_) run_->machine.press(press);
  typed_.clear();
  if (callbacks.input_poll) callbacks.input_poll();
  if (!callbacks.input_state) return;
  for (size_t i = 0; i < JOYPAD_KEYS.size(); ++i) {
    const bool down = callbacks.input_state(0, RETRO_DEVICE_JOYPAD, 0, JOYPAD_KEYS[i].button) != 0;
    if (buttons_[i].step(down)) run_->machine.press(press_of_usage(JOYPAD_KEYS[i].usage, false, false, false));
  }
}

// The report line, without the CR LF before it, to the log and the screen;
// then the frontend is asked to end.
void Core::report_end() {
  end_reported_ = true;
  std::string line = run_->display.text();
  line.erase(0, line.find_first_not_of("\r\n"));
  log(RETRO_LOG_INFO, line);
  if (callbacks.environment) {
    const retro_message message{line.c_str(), static_cast<unsigned>(3 * FRAME_RATE)};
    callbacks.environment(RETRO_ENVIRONMENT_SET_MESSAGE, const_cast<retro_message*>(&message));
    callbacks.environment(RETRO_ENVIRONMENT_SHUTDOWN, nullptr);
  }
}

void Core::log(retro_log_level level, const std::string& line) const {
  if (callbacks.log) callbacks.log(level, "%s\n", line.c_str());
  else std::fprintf(stderr, "%s\n", line.c_str());
}

// Mode 13h in the DAC's colours, as the window shows it; text mode is the
// cleared text screen, black.
void Core::send_frame() {
  if (!callbacks.video) return;
  const RetroDisplay& display = run_->display;
  if (display.graphics()) {
    expand_frame(display.screen().pixels, make_pixel_table(display.screen().palette),
                 std::span<uint32_t, SCREEN_BYTES>(pixels_.data(), SCREEN_BYTES));
  } else {
    std::fill(pixels_.begin(), pixels_.end(), 0u);
  }
  callbacks.video(pixels_.data(), SCREEN_W, SCREEN_H, SCREEN_W * sizeof(uint32_t));
}

void Core::send_silence() {
  if (!callbacks.audio) return;
  const uint64_t frames = run_->clock.frames;
  const size_t samples = samples_after(frames) - samples_after(frames - 1);
  const std::vector<int16_t> silence(2 * samples, 0);  // stereo
  callbacks.audio(silence.data(), samples);
}

// --- save states

size_t Core::state_size() { return run_ ? CORE_BYTES + program_state_size(run_->program) + sizeof(uint64_t) : 0; }

bool Core::save(std::span<uint8_t> out) {
  if (!run_ || run_->display.program_done() || out.size() < state_size()) return false;
  Writer w(out);
  w.bytes(MAGIC, sizeof MAGIC);
  w.put(FORMAT);
  std::array<char, VERSION_BYTES> version{};
  version_.copy(version.data(), VERSION_BYTES - 1);
  w.put(version);
  w.put(static_cast<uint8_t>(variant_));
  w.put(run_->clock.frames);
  for (const Typematic& b : buttons_) w.put(b.held_frames), w.put(b.repeats), w.put(static_cast<uint8_t>(b.down));
  w.put(static_cast<uint8_t>(typed_.size()));
  for (size_t i = 0; i < static_cast<size_t>(KeyBuffer::CAPACITY); ++i) {
    const KeyPress k = i < typed_.size() ? typed_[i] : KeyPress{};
    const std::array<uint8_t, KEY_BYTES> bytes{k.scan, k.extended, k.shift, k.ctrl, k.alt};
    w.put(bytes);
  }
  const size_t program_bytes = program_state_size(run_->program);
  save_program(run_->program, w.rest().first(program_bytes));
  const size_t end = w.at() + program_bytes;
  const uint64_t sum = checksum(out.first(end));
  std::memcpy(out.data() + end, &sum, sizeof sum);
  return true;
}

bool Core::restore(std::span<const uint8_t> in) {
  if (!run_ || in.size() != state_size()) return false;
  const size_t end = in.size() - sizeof(uint64_t);
  uint64_t sum;
  std::memcpy(&sum, in.data() + end, sizeof sum);
  Reader r(in);
  std::array<char, VERSION_BYTES> version{};
  version_.copy(version.data(), VERSION_BYTES - 1);
  const bool ours = std::memcmp(r.take(sizeof MAGIC).data(), MAGIC, sizeof MAGIC) == 0 &&
                    r.get<uint32_t>() == FORMAT && r.get<std::array<char, VERSION_BYTES>>() == version &&
                    r.get<uint8_t>() == static_cast<uint8_t>(variant_) && sum == checksum(in.first(end));
  if (!ours) return false;
  const uint64_t frames = r.get<uint64_t>();
  std::array<Typematic, JOYPAD_KEYS.size()> buttons{};
  for (Typematic& b : buttons) b.held_frames = r.get<uint32_t>(), b.repeats = r.get<uint32_t>(), b.down = r.get<uint8_t>() != 0;
  const uint8_t typed = r.get<uint8_t>();
  if (typed > KeyBuffer::CAPACITY) return false;
  if (run_->display.program_done()) reset();  // a program that has ended takes a state from its start
  typed_.clear();
  for (size_t i = 0; i < static_cast<size_t>(KeyBuffer::CAPACITY); ++i) {
    const auto k = r.get<std::array<uint8_t, KEY_BYTES>>();
    if (i < typed) typed_.push_back(KeyPress{k[0], k[1] != 0, k[2] != 0, k[3] != 0, k[4] != 0});
  }
  buttons_ = buttons;
  run_->clock.frames = frames;
  load_program(run_->program, r.take(program_state_size(run_->program)));
  end_reported_ = false;
  return true;
}

}  // namespace velmic
