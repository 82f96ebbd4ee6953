#include "platform/options.h"

#include <charconv>
#include <cstdio>
#include <set>

namespace velmic {

namespace {

bool parse_count(const std::string& text, uint64_t& value) {
  if (text.empty() || text.size() > 20) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "F:SC,F:SC,...": F a frame from 1, SC two hex digits, F never decreasing.
std::string parse_keys(const std::string& list, std::vector<ScriptedKey>& keys) {
  if (list.empty()) return "--keys: empty key list";
  size_t pos = 0;
  uint64_t last_frame = 1;
  while (pos <= list.size()) {
    size_t comma = list.find(',', pos);
    if (comma == std::string::npos) comma = list.size();
    const std::string entry = list.substr(pos, comma - pos);
    const std::string where = "--keys: entry " + std::to_string(keys.size() + 1);
    const size_t colon = entry.find(':');
    if (colon == std::string::npos) return where + " is not FRAME:SCANCODE";
    uint64_t frame = 0;
    if (!parse_count(entry.substr(0, colon), frame) || frame == 0 || frame > MAX_FRAMES)
      return where + ": the frame must be a number from 1";
    const std::string sc = entry.substr(colon + 1);
    if (sc.size() != 2 || hex_digit(sc[0]) < 0 || hex_digit(sc[1]) < 0)
      return where + ": the scan code must be two hex digits";
    if (frame < last_frame) return where + ": frames must not decrease";
    if (keys.size() == MAX_SCRIPTED_KEYS) return "--keys: more than 1000000 keys";
    last_frame = frame;
    keys.push_back({frame, static_cast<uint8_t>(hex_digit(sc[0]) * 16 + hex_digit(sc[1]))});
    pos = comma + 1;
  }
  return "";
}

}  // namespace

ParseResult parse_options(const std::vector<std::string>& args) {
  ParseResult result;
  Options& o = result.options;
  std::set<std::string> seen;
  auto fail = [&](std::string message) {
    result.error = std::move(message);
    return result;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inline_value;
    if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      inline_value = name.substr(eq + 1);
      name.resize(eq);
    }
    const bool takes_value = name == "--frames" || name == "--keys" || name == "--dump" ||
                             name == "--screenshot" || name == "--screenshot-frame" ||
                             name == "--record";
    const bool is_flag = name == "--help" || name == "-h" || name == "--headless" ||
                         name == "--fullscreen" || name == "--vga-timing" || name == "--display-rate";
    if (!takes_value && !is_flag) return fail("unknown option '" + args[i] + "'");
    if (!seen.insert(name).second) return fail(name + " given twice");
    if (is_flag && inline_value) return fail(name + " takes no value");
    std::string value;
    if (takes_value) {
      if (inline_value) value = *inline_value;
      else if (i + 1 < args.size()) value = args[++i];
      else return fail(name + " needs a value");
    }
    if (name == "--help" || name == "-h") o.help = true;
    else if (name == "--headless") o.headless = true;
    else if (name == "--fullscreen") o.fullscreen = true;
    else if (name == "--vga-timing") o.vga_timing = true;
    else if (name == "--display-rate") o.display_rate = true;
    else if (name == "--frames" || name == "--screenshot-frame") {
      uint64_t n = 0;
      if (!parse_count(value, n) || n == 0) return fail(name + ": '" + value + "' is not a positive whole number");
      if (n > MAX_FRAMES) return fail(name + ": " + value + " is too large");
      (name == "--frames" ? o.frames : o.screenshot_frame) = n;
    } else if (name == "--keys") {
      if (std::string e = parse_keys(value, o.keys); !e.empty()) return fail(e);
    } else {
      if (value.empty()) return fail(name + " needs a file name");
      (name == "--dump" ? o.dump : name == "--screenshot" ? o.screenshot : o.record) = value;
    }
  }
  if (o.help) return result;
  if (o.screenshot_frame && o.screenshot.empty()) return fail("--screenshot-frame needs --screenshot");
  if (o.screenshot_frame && o.frames && *o.screenshot_frame > *o.frames)
    return fail("--screenshot-frame: frame " + std::to_string(*o.screenshot_frame) +
                " comes after the last frame " + std::to_string(*o.frames));
  // Two outputs into one file would leave only the one finished last.
  if ((!o.dump.empty() && (o.dump == o.screenshot || o.dump == o.record)) ||
      (!o.screenshot.empty() && o.screenshot == o.record))
    return fail("the same file is given for two outputs");
  if (o.headless && (o.fullscreen || o.vga_timing || o.display_rate))
    return fail(std::string(o.fullscreen ? "--fullscreen" : o.vga_timing ? "--vga-timing" : "--display-rate") +
                " needs the window, not --headless");
  if (o.vga_timing && o.display_rate) return fail("--vga-timing and --display-rate exclude each other");
  return result;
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

std::string usage(const std::string& program) {
  return "usage: " + program +
         " [--headless] [--frames N] [--keys LIST] [--dump FILE]\n"
         "       [--screenshot FILE.png [--screenshot-frame N]] [--record FILE.gif]\n"
         "       [--fullscreen] [--vga-timing | --display-rate]\n"
         "\n"
         "A Gouraud-shaded sphere lit by a point light. Arrows (or keypad 4 6 8 2)\n"
         "swing the light, keypad + and - move it; any other key ends the demo and\n"
         "prints the frame rate.\n"
         "\n"
         "  --headless            no window; frames go only to the files below\n"
         "  --frames N            end after frame N, as if Esc was typed in it\n"
         "  --keys LIST           keys to type: F:SC,... (frame from 1, scan code in hex)\n"
         "  --dump FILE           every frame shown, 64000 palette indices each\n"
         "  --screenshot FILE     the last frame shown (or frame N) as an indexed PNG\n"
         "  --screenshot-frame N  take frame N for the screenshot\n"
         "  --record FILE         every frame shown, as a looping animated GIF\n"
         "  --fullscreen          start the window full screen\n"
         "  --vga-timing          frames at the VGA's 70 Hz on any display (the default)\n"
         "  --display-rate        frames at the display's own refresh rate instead\n"
         "  --help                this text\n";
}

}  // namespace velmic
