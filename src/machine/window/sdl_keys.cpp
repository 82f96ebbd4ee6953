#include "machine/window/sdl_keys.h"

#include "machine/keys/pc_keys.h"

namespace velmic {

KeyPress key_press(SDL_Scancode key, Uint16 held) {
  return press_of_usage(static_cast<uint16_t>(key), (held & KMOD_SHIFT) != 0, (held & KMOD_CTRL) != 0,
                        (held & KMOD_ALT) != 0);
}

}  // namespace velmic
