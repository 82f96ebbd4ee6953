// A libretro frontend of the tests' own: loads a core (dlopen), gives it
// the callbacks, runs it a frame at a time, holds joypad buttons, types
// keys, saves and loads states, and keeps what the core logged and asked.
#pragma once

#include <libretro.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velmic::test {

using Xrgb = std::vector<uint32_t>;  // one frame, 320 x 200

class RetroFrontend {
 public:
  // Loads the core and its game (none): the program is at its first retrace.
  explicit RetroFrontend(const std::string& core_path);
  ~RetroFrontend();  // unloads wherever the run is
  RetroFrontend(const RetroFrontend&) = delete;
  RetroFrontend& operator=(const RetroFrontend&) = delete;

  bool loaded() const { return loaded_; }
  // One retro_run; the frame it sent (empty when it sent none).
  Xrgb run();
  void hold(unsigned button, bool down) { held_[button] = down; }
  void key(bool down, unsigned keycode, uint16_t modifiers = 0);
  std::vector<uint8_t> save();  // empty when the core refuses
  bool load(const std::vector<uint8_t>& state);
  void reset();

  retro_system_av_info av{};
  retro_pixel_format format = RETRO_PIXEL_FORMAT_0RGB1555;
  std::string log;                   // every line the core logged
  std::vector<std::string> messages; // its on-screen messages
  bool shutdown = false;             // it asked the frontend to end
  std::vector<retro_input_descriptor> descriptors;
  size_t audio_frames = 0;           // sample frames sent so far

 private:
  template <class F> F symbol(const char* name);
  static bool environment(unsigned command, void* data);
  static void video(const void* data, unsigned width, unsigned height, size_t pitch);
  static size_t audio(const int16_t* data, size_t frames);
  static int16_t input_state(unsigned port, unsigned device, unsigned index, unsigned id);
  static void log_line(retro_log_level level, const char* format, ...);

  void* library_ = nullptr;
  bool loaded_ = false;
  retro_keyboard_event_t keyboard_ = nullptr;
  std::array<bool, 16> held_{};
  Xrgb frame_;
};

}  // namespace velmic::test
