// What the fuzz targets share: how a broken property is reported, and what
// "one printable line" means for a message a terminal or the page shows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace velmic::fuzz {

// Bytes as they can be read in a report: C escapes for all but printable
// ASCII, cut after `max` bytes.
inline std::string escaped(std::string_view bytes, size_t max = 600) {
  std::string shown;
  for (size_t i = 0; i < bytes.size() && i < max; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      shown += static_cast<char>(c);
      continue;
    }
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02x", c);
    shown += escape;
  }
  if (bytes.size() > max) shown += "... (" + std::to_string(bytes.size()) + " bytes)";
  return shown;
}

// The fuzzer keeps the input that got here as its crash file.
[[noreturn]] inline void broken(const std::string& property, std::string_view input) {
  std::fprintf(stderr, "\n*** %s\n*** input: %s\n", property.c_str(), escaped(input).c_str());
  std::abort();
}

// Valid UTF-8 without a control character: no C0 (line ends among them),
// no DEL, no C1 (U+0080..U+009F, which some terminals obey as well).
inline bool one_printable_line(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x20 || lead == 0x7F) return false;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || i + length > text.size()) return false;
    uint32_t code = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};  // shorter forms are overlong
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    if (code < 0xA0) return false;
    i += length;
  }
  return true;
}

}  // namespace velmic::fuzz
