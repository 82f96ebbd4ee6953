#include "platform/options.h"

#include "platform/key_script.h"

#include <charconv>
#include <cstdio>
#include <iterator>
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
                             name == "--record" || name == "--save-keys";
    const bool is_flag = name == "--help" || name == "-h" || name == "--headless" ||
                         name == "--fullscreen" || name == "--vga-timing";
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
    else if (name == "--frames" || name == "--screenshot-frame") {
      uint64_t n = 0;
      if (!parse_count(value, n) || n == 0) return fail(name + ": '" + value + "' is not a positive whole number");
      if (n > MAX_FRAMES) return fail(name + ": " + value + " is too large");
      (name == "--frames" ? o.frames : o.screenshot_frame) = n;
    } else if (name == "--keys") {
      // @FILE as in a compiler's response file; no key list starts with @.
      const std::string e = value.rfind('@', 0) == 0 ? read_key_file(value.substr(1), o.keys)
                                                      : parse_key_list(value, o.keys);
      if (!e.empty()) return fail(e);
    } else {
      if (value.empty()) return fail(name + " needs a file name");
      (name == "--dump" ? o.dump : name == "--screenshot" ? o.screenshot : name == "--record" ? o.record
                                                                                        : o.save_keys) = value;
    }
  }
  if (o.help) return result;
  if (o.screenshot_frame && o.screenshot.empty()) return fail("--screenshot-frame needs --screenshot");
  if (o.screenshot_frame && o.frames && *o.screenshot_frame > *o.frames)
    return fail("--screenshot-frame: frame " + std::to_string(*o.screenshot_frame) +
                " comes after the last frame " + std::to_string(*o.frames));
  // Two outputs into one file would leave only the one finished last.
  const std::string* outputs[] = {&o.dump, &o.screenshot, &o.record, &o.save_keys};
  for (size_t i = 0; i < std::size(outputs); ++i)
    for (size_t j = i + 1; j < std::size(outputs); ++j)
      if (!outputs[i]->empty() && *outputs[i] == *outputs[j]) return fail("the same file is given for two outputs");
  if (o.headless && (o.fullscreen || o.vga_timing))
    return fail(std::string(o.fullscreen ? "--fullscreen" : "--vga-timing") + " needs the window, not --headless");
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
         " [--headless] [--frames N] [--keys LIST|@FILE] [--save-keys FILE]\n"
         "       [--dump FILE] [--screenshot FILE.png [--screenshot-frame N]] [--record FILE.gif]\n"
         "       [--fullscreen] [--vga-timing]\n"
         "\n"
         "A Gouraud-shaded sphere lit by a point light. Arrows (or keypad 4 6 8 2)\n"
         "swing the light, keypad + and - move it; any other key ends the demo and\n"
         "prints the frame rate.\n"
         "\n"
         "  --headless            no window; frames go only to the files below\n"
         "  --frames N            end after frame N, as if Esc was typed in it\n"
         "  --keys LIST           keys to type: F:SC,... (frame from 1, scan code in hex)\n"
         "  --keys @FILE          keys to type from a file, F:SC a line (# comments)\n"
         "  --save-keys FILE      every key typed, F:SC a line, to replay with --keys @FILE\n"
         "  --dump FILE           every frame shown, 64000 palette indices each\n"
         "  --screenshot FILE     the last frame shown (or frame N) as an indexed PNG\n"
         "  --screenshot-frame N  take frame N for the screenshot\n"
         "  --record FILE         every frame shown, as a looping animated GIF\n"
         "  --fullscreen          start the window full screen\n"
         "  --vga-timing          pace frames at 70 Hz, the original video mode's refresh\n"
         "  --help                this text\n";
}

}  // namespace velmic
