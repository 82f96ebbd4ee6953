/*
 * Plays the libretro frontend for a core loaded as a shared library. The constructor loads the
 * core, registers the callbacks, initialises it and starts it without a game; the destructor
 * undoes this in reverse. Each call into the core looks its function up by name, and the core
 * answers through the static callbacks, which store frames, messages and log text in the frontend
 * `current` points to. So only one frontend can be in use at a time.
 */
#include "retro_frontend.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace velmic::test {

namespace {

// The callbacks carry no context: the one frontend running is reached
// through this pointer, set while it is alive.
RetroFrontend* current = nullptr;

}  // namespace

template <class F> F RetroFrontend::symbol(const char* name) {
  void* s = dlsym(library_, name);
  if (s == nullptr) ADD_FAILURE() << "the core lacks " << name;
  return reinterpret_cast<F>(s);
}

RetroFrontend::RetroFrontend(const std::string& core_path) {
  // RTLD_NOW makes a core with unresolved functions fail here rather than in the middle of a test;
  // RTLD_LOCAL keeps its symbols from resolving those of libraries loaded later.
  library_ = dlopen(core_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library_ == nullptr) {
    ADD_FAILURE() << dlerror();
    return;
  }
  // Set before the first callback is registered, since a core may call the environment callback
  // from within retro_set_environment.
  current = this;
  symbol<void (*)(retro_environment_t)>("retro_set_environment")(environment);
  symbol<void (*)(retro_video_refresh_t)>("retro_set_video_refresh")(video);
  symbol<void (*)(retro_audio_sample_batch_t)>("retro_set_audio_sample_batch")(audio);
  // Nothing to poll: input_state reads the held buttons straight from held_.
  symbol<void (*)(retro_input_poll_t)>("retro_set_input_poll")([] {});
  symbol<void (*)(retro_input_state_t)>("retro_set_input_state")(input_state);
  symbol<void (*)()>("retro_init")();
  EXPECT_EQ(symbol<unsigned (*)()>("retro_api_version")(), unsigned{RETRO_API_VERSION});
  loaded_ = symbol<bool (*)(const retro_game_info*)>("retro_load_game")(nullptr);
  symbol<void (*)(retro_system_av_info*)>("retro_get_system_av_info")(&av);
}

// `current` is cleared last, as the core may still log or call back while it unloads. When the
// library did not load, `current` was never set and there is nothing to undo.
RetroFrontend::~RetroFrontend() {
  if (library_ == nullptr) return;
  if (loaded_) symbol<void (*)()>("retro_unload_game")();
  symbol<void (*)()>("retro_deinit")();
  dlclose(library_);
  current = nullptr;
}

Xrgb RetroFrontend::run() {
  // Cleared first, so a run in which the core sends no picture returns an empty frame, not the
  // previous one.
  frame_.clear();
  symbol<void (*)()>("retro_run")();
  return frame_;
}

void RetroFrontend::key(bool down, unsigned keycode, uint16_t modifiers) {
  ASSERT_NE(keyboard_, nullptr) << "no keyboard callback";
  keyboard_(down, keycode, 0, modifiers);
}

// Asks the core for the size first, then lets it fill the buffer; an empty result means the core
// refused.
std::vector<uint8_t> RetroFrontend::save() {
  std::vector<uint8_t> state(symbol<size_t (*)()>("retro_serialize_size")());
  if (!symbol<bool (*)(void*, size_t)>("retro_serialize")(state.data(), state.size())) state.clear();
  return state;
}

bool RetroFrontend::load(const std::vector<uint8_t>& state) {
  return symbol<bool (*)(const void*, size_t)>("retro_unserialize")(state.data(), state.size());
}

void RetroFrontend::reset() { symbol<void (*)()>("retro_reset")(); }

bool RetroFrontend::environment(unsigned command, void* data) {
  RetroFrontend& f = *current;
  switch (command) {
    case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME: return true;
    case RETRO_ENVIRONMENT_GET_LOG_INTERFACE:
      static_cast<retro_log_callback*>(data)->log = log_line;
      return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
      f.format = *static_cast<const retro_pixel_format*>(data);
      return true;
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
      f.descriptors.clear();
      // The core's array carries no length: an entry with a null description ends it.
      for (auto* d = static_cast<const retro_input_descriptor*>(data); d->description != nullptr; ++d)
        f.descriptors.push_back(*d);
      return true;
    case RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK:
      f.keyboard_ = static_cast<const retro_keyboard_callback*>(data)->callback;
      return true;
    case RETRO_ENVIRONMENT_SET_MESSAGE:
      f.messages.push_back(static_cast<const retro_message*>(data)->msg);
      return true;
    case RETRO_ENVIRONMENT_SHUTDOWN:
      f.shutdown = true;
      return true;
    // False tells the core that this frontend does not support the command.
    default: return false;
  }
}

// Copies row by row because `pitch` is the distance between rows in bytes and may exceed the
// picture's width. At 320 pixels a row holds 1280 bytes; with a pitch of 1536 the other 256 are
// skipped, so frame_ is packed.
void RetroFrontend::video(const void* data, unsigned width, unsigned height, size_t pitch) {
  RetroFrontend& f = *current;
  EXPECT_EQ(f.format, RETRO_PIXEL_FORMAT_XRGB8888);
  f.frame_.assign(size_t{width} * height, 0);
  for (unsigned y = 0; y < height; ++y)
    std::memcpy(f.frame_.data() + size_t{y} * width, static_cast<const uint8_t*>(data) + y * pitch, width * 4);
}

size_t RetroFrontend::audio(const int16_t*, size_t frames) {
  current->audio_frames += frames;
  // Reports every frame as consumed, so the core has none left to send again; the samples are only
  // counted.
  return frames;
}

int16_t RetroFrontend::input_state(unsigned port, unsigned device, unsigned, unsigned id) {
  // Only a joypad on port 0 has buttons, and an id beyond held_ reads as not pressed.
  if (port != 0 || device != RETRO_DEVICE_JOYPAD || id >= current->held_.size()) return 0;
  return current->held_[id] ? 1 : 0;
}

void RetroFrontend::log_line(retro_log_level, const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  // vsnprintf cuts a message off at 1023 characters and always ends it with a null.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  current->log += line;
}

}  // namespace velmic::test
