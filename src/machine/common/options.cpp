#include "machine/common/options.h"

#include <cstdio>

namespace velmic {

namespace {

std::string named(std::string_view shown, const std::string& message) { return std::string(shown) + message; }

// A frame number from 1 into `to`.
std::string set_frame_number(std::optional<uint64_t>& to, std::string_view shown, const std::string& value) {
  const std::string too_large =
      named(shown, ": " + value + " is too large (at most " + std::to_string(MAX_FRAMES) + ")");
  uint64_t n = 0;
  // Digits alone that do not fit in 64 bits are a whole number too.
  const bool digits = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
  if (digits && !parse_count(value, n)) return too_large;
  if (!digits || n == 0) return named(shown, ": '" + value + "' is not a positive whole number");
  if (n > MAX_FRAMES) return too_large;
  to = n;
  return "";
}

std::string set_file(std::string& to, std::string_view shown, const std::string& value) {
  if (value.empty()) return named(shown, " needs a file name");
  to = value;
  return "";
}

std::string set_help(Options& o, std::string_view, const std::string&) {
  o.help = true;
  return "";
}
std::string set_version(Options& o, std::string_view, const std::string&) {
  o.version = true;
  return "";
}

// @FILE as in a compiler's response file; no key list starts with @.
std::string set_keys(Options& o, std::string_view shown, const std::string& value) {
  if (value.rfind('@', 0) != 0) return set_key_list(o, shown, value);
  const std::string e = read_key_file(value.substr(1), o.keys);
  return e.empty() ? "" : named(shown, ": " + e);
}

std::string set_screenshot_frame(Options& o, std::string_view shown, const std::string& value) {
  return set_frame_number(o.screenshot_frame, shown, value);
}
std::string set_dump(Options& o, std::string_view shown, const std::string& value) {
  return set_file(o.dump, shown, value);
}
std::string set_screenshot(Options& o, std::string_view shown, const std::string& value) {
  return set_file(o.screenshot, shown, value);
}
std::string set_record(Options& o, std::string_view shown, const std::string& value) {
  return set_file(o.record, shown, value);
}
constexpr uint64_t MAX_CAPTURE_SCALE = 8;  // 2560 x 1920

std::string set_capture_4_3(Options& o, std::string_view shown, const std::string& value) {
  uint64_t n = 0;
  if (!parse_count(value, n) || n == 0 || n > MAX_CAPTURE_SCALE)
    return named(shown, ": '" + value + "' is not a whole number from 1 to " + std::to_string(MAX_CAPTURE_SCALE));
  o.capture_4_3 = static_cast<uint32_t>(n);
  return "";
}
std::string set_save_keys(Options& o, std::string_view shown, const std::string& value) {
  return set_file(o.save_keys, shown, value);
}

constexpr OptionSpec COMMON_OPTIONS[] = {
    {.name = "--frames", .value = "N", .help = "end after frame N, as if Esc was typed in it", .set = set_frames},
    {.name = "--keys",
     .value = "LIST|@FILE",
     .help = "keys to type: F:SC,... (frame from 1, scan code in hex)\n"
             "keys to type from a file, F:SC a line (# comments)",
     .set = set_keys,
     .help_name = "--keys LIST\n--keys @FILE"},
    {.name = "--save-keys",
     .value = "FILE",
     .help = "every key typed, F:SC a line, to replay with --keys @FILE",
     .set = set_save_keys},
    {.name = "--dump", .value = "FILE", .help = "every frame shown, 64000 palette indices each", .set = set_dump},
    {.name = "--screenshot",
     .value = "FILE",
     .help = "the last frame shown (or frame N) as an indexed PNG",
     .set = set_screenshot,
     .synopsis = "\n[--screenshot FILE.png [--screenshot-frame N]]"},
    {.name = "--screenshot-frame",
     .value = "N",
     .help = "take frame N for the screenshot",
     .set = set_screenshot_frame,
     .synopsis = "-"},
    {.name = "--record",
     .value = "FILE",
     .help = "every frame shown, as a looping animated GIF",
     .set = set_record,
     .synopsis = "[--record FILE.gif]"},
    {.name = "--capture-4-3",
     .value = "N",
     .help = "screenshot and recording at the monitor's 4:3, N x 320 x 240",
     .set = set_capture_4_3},
    {.name = "--help", .value = "", .help = "this text", .set = set_help, .synopsis = "-"},
    {.name = "--version",
     .value = "",
     .help = "the program's name and version",
     .set = set_version,
     .synopsis = "-"},
};

}  // namespace

std::span<const OptionSpec> common_options() { return COMMON_OPTIONS; }

std::string set_frames(Options& o, std::string_view shown, const std::string& value) {
  return set_frame_number(o.frames, shown, value);
}

std::string set_key_list(Options& o, std::string_view shown, const std::string& value) {
  const std::string e = parse_key_list(value, o.keys);
  return e.empty() ? "" : named(shown, ": " + e);
}

std::string printable(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      shown += c;
      continue;
    }
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02X", byte);
    shown += escape;
  }
  return shown;
}

}  // namespace velmic
