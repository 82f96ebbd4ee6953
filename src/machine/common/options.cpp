#include "machine/common/options.h"

#include <algorithm>
#include <cstdio>

#include "machine/keys/scripted_keys.h"

namespace velmic {

namespace {

std::string named(std::string_view shown, const std::string& message) { return std::string(shown) + message; }

// A frame number from 1 into `to`.
std::string set_frame_number(std::optional<uint64_t>& to, std::string_view shown, const std::string& value) {
  const std::string too_large =
      named(shown, ": " + value + " is too large (at most " + std::to_string(MAX_FRAMES) + ")");
  uint64_t n = 0;
  // Digits alone of a number beyond 64 bits are too large, not no number.
  const WholeNumber number = parse_whole_number(value, n, MAX_FRAMES);
  if (number == WholeNumber::TooLarge) return too_large;
  if (number == WholeNumber::NotANumber || n == 0)
    return named(shown, ": '" + value + "' is not a positive whole number");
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
  if (parse_whole_number(value, n, MAX_CAPTURE_SCALE) != WholeNumber::Number || n == 0)
    return named(shown, ": '" + value + "' is not a whole number from 1 to " + std::to_string(MAX_CAPTURE_SCALE));
  o.capture_4_3 = static_cast<uint32_t>(n);
  return "";
}
std::string set_save_keys(Options& o, std::string_view shown, const std::string& value) {
  return set_file(o.save_keys, shown, value);
}
std::string set_config(Options& o, std::string_view shown, const std::string& value) {
  return set_file(o.config, shown, value);
}
std::string set_no_config(Options& o, std::string_view, const std::string&) {
  o.no_config = true;
  return "";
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
     .set = set_save_keys,
     .output = true},
    {.name = "--dump",
     .value = "FILE",
     .help = "every frame shown, 64000 palette indices each",
     .set = set_dump,
     .output = true},
    {.name = "--screenshot",
     .value = "FILE",
     .help = "the last frame shown (or frame N) as an indexed PNG",
     .set = set_screenshot,
     .synopsis = "\n[--screenshot FILE.png [--screenshot-frame N]]",
     .output = true},
    {.name = "--screenshot-frame",
     .value = "N",
     .help = "take frame N for the screenshot",
     .set = set_screenshot_frame,
     .synopsis = "-",
     .needs = "--screenshot",
     .no_later_than = "--frames"},
    {.name = "--record",
     .value = "FILE",
     .help = "every frame shown: a GIF, an animated .png or an .mp4",
     .set = set_record,
     .synopsis = "[--record FILE.gif|.png|.mp4]",
     .output = true},
    {.name = "--capture-4-3",
     .value = "N",
     .help = "screenshot and recording at the monitor's 4:3, N x 320 x 240",
     .set = set_capture_4_3,
     .needs = "--screenshot --record",
     .in_settings = true},
    {.name = "--config",
     .value = "FILE",
     .help = "the settings from FILE instead of velmic.conf",
     .set = set_config,
     .excludes = "--no-config",
     .synopsis = "\n[--config FILE | --no-config]"},
    {.name = "--no-config",
     .value = "",
     .help = "no settings file: the defaults and this command line",
     .set = set_no_config,
     .excludes = "--config",
     .synopsis = "-"},
    {.name = "--help", .value = "", .help = "this text", .set = set_help, .synopsis = "-"},
    {.name = "--version",
     .value = "",
     .help = "the program's name and version",
     .set = set_version,
     .synopsis = "-"},
};

}  // namespace

std::span<const OptionSpec> common_options() { return COMMON_OPTIONS; }

const OptionSpec* option_in(std::span<const OptionSpec> table, std::string_view name) {
  for (const OptionSpec& o : table)
    if (o.name == name) return &o;
  return nullptr;
}

std::string GivenOnce::check(std::string_view name) {
  if (std::find(seen_.begin(), seen_.end(), name) != seen_.end()) return std::string(name) + " given twice";
  seen_.emplace_back(name);
  return "";
}

std::string set_frames(Options& o, std::string_view shown, const std::string& value) {
  return set_frame_number(o.frames, shown, value);
}

std::string set_key_list(Options& o, std::string_view shown, const std::string& value) {
  const std::string e = parse_key_list(value, o.keys);
  return e.empty() ? "" : named(shown, ": " + e);
}

namespace {

// The length of the UTF-8 character that `s` starts with when it is a
// character to show (not a C1 control, U+0080..U+009F, which some terminals
// obey like the C0 ones); 0 when it is none, or no UTF-8 at all.
size_t shown_character(std::string_view s) {
  const auto lead = static_cast<unsigned char>(s[0]);
  if (lead < 0x80) return lead >= 0x20 && lead != 0x7F ? 1 : 0;
  const size_t length = lead >= 0xF5 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || s.size() < length) return 0;
  uint32_t code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(s[i]);
    if ((next & 0xC0) != 0x80) return 0;
    code = code << 6 | (next & 0x3F);
  }
  // The least code of each length: below it, overlong forms (and C1 controls for two bytes).
  constexpr uint32_t SHORTEST[] = {0, 0, 0xA0, 0x800, 0x10000};
  if (code < SHORTEST[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string printable(const std::string& text) {
  std::string shown;
  for (size_t i = 0; i < text.size();) {
    if (const size_t n = shown_character(std::string_view(text).substr(i)); n > 0) {
      shown.append(text, i, n);
      i += n;
      continue;
    }
    shown += "\\x" + hex_byte(static_cast<uint8_t>(text[i++]));
  }
  return shown;
}

}  // namespace velmic
