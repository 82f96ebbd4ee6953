// The libretro API of a variant's core (velmic_a_libretro, velmic_b_libretro).
//
// The API is a set of free functions, and the keyboard callback carries no
// context, so one pointer has to reach the core from all of them: `core`,
// the only thing here that changes. It owns everything else; it is made
// when the frontend first hands over a callback (before retro_init) and
// deleted by retro_deinit.
#include <libretro.h>

#include <cstring>

#include "machine/common/built_variant.h"
#include "machine/retro/core.h"

namespace {

constexpr velmic::Variant VARIANT = velmic::BUILT_VARIANT;

velmic::Core* core = nullptr;

velmic::Core& the_core() {
  if (core == nullptr) core = new velmic::Core(VARIANT, VELMIC_VERSION);
  return *core;
}

// Tests the pointer rather than calling the_core(): a key that arrives after retro_deinit is
// dropped instead of making a new core.
void RETRO_CALLCONV keyboard_event(bool down, unsigned keycode, uint32_t /*character*/, uint16_t modifiers) {
  if (core != nullptr) core->key(down, keycode, modifiers);
}

// False means either that no environment callback is set or that the frontend refused the command.
bool ask_frontend(unsigned command, void* data) {
  const retro_environment_t call = the_core().callbacks.environment;
  return call != nullptr && call(command, data);
}

void set_input_descriptors() {
  // One entry more than the keys: the last stays zeroed, and its null description ends the list
  // for the frontend.
  retro_input_descriptor descriptors[velmic::JOYPAD_KEYS.size() + 1]{};
  for (size_t i = 0; i < velmic::JOYPAD_KEYS.size(); ++i)
    descriptors[i] = {0, RETRO_DEVICE_JOYPAD, 0, velmic::JOYPAD_KEYS[i].button, velmic::JOYPAD_KEYS[i].name};
  ask_frontend(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, descriptors);
}

}  // namespace

RETRO_API void retro_set_environment(retro_environment_t callback) {
  // Stored first, because ask_frontend() below reaches the frontend through this pointer.
  the_core().callbacks.environment = callback;
  bool no_game = true;
  ask_frontend(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &no_game);
}
RETRO_API void retro_set_video_refresh(retro_video_refresh_t callback) { the_core().callbacks.video = callback; }
// The sample-by-sample callback is ignored: the core sends its silence as one batch a frame.
RETRO_API void retro_set_audio_sample(retro_audio_sample_t) {}
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t callback) {
  the_core().callbacks.audio = callback;
}
RETRO_API void retro_set_input_poll(retro_input_poll_t callback) { the_core().callbacks.input_poll = callback; }
RETRO_API void retro_set_input_state(retro_input_state_t callback) { the_core().callbacks.input_state = callback; }

RETRO_API void retro_init() {
  retro_log_callback log{};
  // On refusal the log callback stays null and Core::log() writes to stderr.
  if (ask_frontend(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &log)) the_core().callbacks.log = log.log;
}

RETRO_API void retro_deinit() {
  // A run still going is ended here too: its destructor makes the program finish and joins the
  // thread, so this blocks until then. Clearing the pointer lets a later start make a new core.
  delete core;
  core = nullptr;
}

RETRO_API unsigned retro_api_version() { return RETRO_API_VERSION; }

RETRO_API void retro_get_system_info(retro_system_info* info) {
  std::memset(info, 0, sizeof *info);
  info->library_name = VARIANT == velmic::Variant::A ? "velmic-a" : "velmic-b";
  info->library_version = VELMIC_VERSION;
  info->valid_extensions = "";
  info->need_fullpath = false;
  info->block_extract = false;
}

RETRO_API void retro_get_system_av_info(retro_system_av_info* info) {
  std::memset(info, 0, sizeof *info);
  // The largest size equals the base size, as each frame is sent at the same size. The 4:3 aspect
  // is given outright because mode 13h's pixels aren't square.
  info->geometry = {velmic::SCREEN_W, velmic::SCREEN_H, velmic::SCREEN_W, velmic::SCREEN_H, 4.0f / 3.0f};
  info->timing = {velmic::FRAME_RATE, velmic::SAMPLE_RATE};
}

RETRO_API void retro_set_controller_port_device(unsigned, unsigned) {}

RETRO_API void retro_reset() { the_core().reset(); }

RETRO_API void retro_run() { the_core().frame(); }

// 0 while no program is loaded. Otherwise the size doesn't depend on how many keys are waiting,
// since save() fills the unused key slots too.
RETRO_API size_t retro_serialize_size() { return the_core().state_size(); }
RETRO_API bool retro_serialize(void* data, size_t size) {
  return the_core().save(std::span(static_cast<uint8_t*>(data), size));
}
// Needs exactly state_size() bytes, while retro_serialize also takes a larger buffer.
RETRO_API bool retro_unserialize(const void* data, size_t size) {
  return the_core().restore(std::span(static_cast<const uint8_t*>(data), size));
}

RETRO_API void retro_cheat_reset() {}
RETRO_API void retro_cheat_set(unsigned, bool, const char*) {}

RETRO_API bool retro_load_game(const retro_game_info*) {
  retro_pixel_format format = RETRO_PIXEL_FORMAT_XRGB8888;
  // The core sends 32-bit pixels, so if the frontend refuses the format the load fails before the
  // program starts.
  if (!ask_frontend(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) return false;
  set_input_descriptors();
  retro_keyboard_callback keyboard{keyboard_event};
  ask_frontend(RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK, &keyboard);
  the_core().load();
  return true;
}
RETRO_API bool retro_load_game_special(unsigned, const retro_game_info*, size_t) { return false; }
RETRO_API void retro_unload_game() { the_core().unload(); }

RETRO_API unsigned retro_get_region() { return RETRO_REGION_NTSC; }

RETRO_API void* retro_get_memory_data(unsigned) { return nullptr; }
RETRO_API size_t retro_get_memory_size(unsigned) { return 0; }
