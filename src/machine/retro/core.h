// The libretro core's one object: the frontend's callbacks, the run of the
// program (on its display, retro_display.h) and the input that feeds it.
//
// retro_run() is frame(): the buttons and keys of this frame go to the
// machine, the program runs one frame, the frame goes to the frontend. The
// end (any key but the six, Start) goes to the frontend's log and screen,
// and the core asks the frontend to shut down.
#pragma once

#include <libretro.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "machine/keys/bios_keys.h"
#include "machine/retro/typematic.h"
#include "types.h"
#include "velmic.h"

namespace velmic {

struct RetroCallbacks {
  retro_environment_t environment = nullptr;
  retro_video_refresh_t video = nullptr;
  retro_audio_sample_batch_t audio = nullptr;
  retro_input_poll_t input_poll = nullptr;
  retro_input_state_t input_state = nullptr;
  retro_log_printf_t log = nullptr;
};

// The joypad's buttons the program knows, and the keys they are: the d-pad
// the grey arrows, R and L the keypad's + and -, Start Esc.
struct JoypadKey {
  unsigned button;     // RETRO_DEVICE_ID_JOYPAD_*
  uint16_t usage;      // the key's USB usage
  const char* name;    // what RetroArch's menu shows
};
extern const std::array<JoypadKey, 7> JOYPAD_KEYS;

// The sample rate of the silence the core sends (the frontend paces a core
// by its audio, and records a track of it).
inline constexpr double SAMPLE_RATE = 44100.0;
// Mode 13h's refresh: 25.175 MHz over 800 x 449 dots.
inline constexpr double FRAME_RATE = 25175000.0 / (800.0 * 449.0);

class Core {
 public:
  Core(Variant variant, std::string version);
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  RetroCallbacks callbacks;

  void load();    // retro_load_game: the program starts, up to its first retrace
  void unload();  // the program ends, at once, wherever it is
  void reset();   // from the start again
  void frame();   // retro_run
  // The frontend's keyboard callback: a key down goes to the machine with
  // the next frame.
  void key(bool down, unsigned keycode, uint16_t modifiers);

  size_t state_size();
  bool save(std::span<uint8_t> out);
  bool restore(std::span<const uint8_t> in);

 private:
  struct Run;

  void press_input();
  void report_end();
  void send_frame();
  void send_silence();
  void log(retro_log_level level, const std::string& line) const;

  const Variant variant_;
  const std::string version_;
  std::unique_ptr<Run> run_;
  std::array<Typematic, JOYPAD_KEYS.size()> buttons_{};
  std::vector<KeyPress> typed_;  // keys typed since the last frame, at most a key buffer's worth
  bool end_reported_ = false;
  std::vector<uint32_t> pixels_ = std::vector<uint32_t>(SCREEN_BYTES);  // XRGB8888
};

}  // namespace velmic
