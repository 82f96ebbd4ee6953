#include "platform/bios_keys.h"

namespace velmic {

// For now every press reports its key's own code, whatever is held with it.
std::optional<uint8_t> bios_keystroke(const KeyPress& press) { return press.scan; }

}  // namespace velmic
