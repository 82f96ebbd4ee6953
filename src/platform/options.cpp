#include "platform/options.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <set>

#include "platform/backend.h"
#include "platform/key_script.h"

namespace velmic {

namespace {

// The backend whose flag is `name`, or null.
const Backend* backend_with_flag(BackendTable backends, std::string_view name) {
  for (const Backend* b : backends)
    if (!b->flag.empty() && b->flag == name) return b;
  return nullptr;
}

// The first backend's entry for its own option `name`, or null.
const BackendOption* backend_option(BackendTable backends, std::string_view name) {
  for (const Backend* b : backends)
    for (const BackendOption& o : b->options)
      if (o.name == name) return &o;
  return nullptr;
}

// "the window", "the window or the terminal": the backends that take `option`.
std::string backends_taking(BackendTable backends, std::string_view option) {
  std::string names;
  for (const Backend* b : backends) {
    if (!b->accepts(option)) continue;
    names += (names.empty() ? "the " : " or the ") + std::string(b->name);
  }
  return names;
}

}  // namespace

ParseResult parse_options(const std::vector<std::string>& args, BackendTable backends) {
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
    const Backend* picked = backend_with_flag(backends, name);
    const BackendOption* own = picked ? nullptr : backend_option(backends, name);
    const bool takes_value = name == "--frames" || name == "--keys" || name == "--dump" ||
                             name == "--screenshot" || name == "--screenshot-frame" ||
                             name == "--record" || name == "--save-keys" || (own && !own->value.empty());
    const bool is_flag = name == "--help" || name == "-h" || picked || (own && own->value.empty());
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
    else if (picked) {
      if (!o.backend.empty()) return fail(o.backend + " and " + name + " ask for two backends");
      o.backend = name;
    } else if (own) {
      if (own->check)
        if (std::string e = own->check(value); !e.empty()) return fail(name + ": " + e);
      o.backend_options[name] = value;
    } else if (name == "--frames" || name == "--screenshot-frame") {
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
  if (const Backend* picked = backend_with_flag(backends, o.backend))
    for (const auto& [option, value] : o.backend_options)
      if (!picked->accepts(option))
        return fail(option + " needs " + backends_taking(backends, option) + ", not " + o.backend);
  for (const auto& [option, value] : o.backend_options)
    if (const BackendOption* own = backend_option(backends, option); own && o.has(own->excludes))
      return fail(option + " and " + std::string(own->excludes) + " exclude each other");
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

// "--name VALUE", or "--name" for a flag.
std::string with_value(const BackendOption& o) {
  std::string text(o.name);
  if (!o.value.empty()) text.append(" ").append(o.value);
  return text;
}

std::string usage(const std::string& program, BackendTable backends) {
  std::string flags, own;
  for (const Backend* b : backends) {
    if (!b->flag.empty()) flags.append(flags.empty() ? "[" : " | ").append(b->flag);
    for (const BackendOption& o : b->options) own.append(" [").append(with_value(o)).append("]");
  }
  if (!flags.empty()) flags += "] ";
  std::string text = "usage: " + program + " " + flags +
                     "[--frames N] [--keys LIST|@FILE] [--save-keys FILE] [--dump FILE]\n"
                     "       [--screenshot FILE.png [--screenshot-frame N]] [--record FILE.gif]\n";
  if (!own.empty()) text += "      " + own + "\n";
  text +=
      "\n"
      "A Gouraud-shaded sphere lit by a point light. Arrows (or keypad 4 6 8 2)\n"
      "swing the light, keypad + and - move it; any other key ends the demo and\n"
      "prints the frame rate.\n"
      "\n";
  const auto line = [&](std::string left, std::string_view help) {
    left.resize(std::max<size_t>(left.size() + 1, 22), ' ');
    text += "  " + left + std::string(help) + "\n";
  };
  for (const Backend* b : backends)
    if (!b->flag.empty()) line(std::string(b->flag), b->help);
  line("--frames N", "end after frame N, as if Esc was typed in it");
  line("--keys LIST", "keys to type: F:SC,... (frame from 1, scan code in hex)");
  line("--keys @FILE", "keys to type from a file, F:SC a line (# comments)");
  line("--save-keys FILE", "every key typed, F:SC a line, to replay with --keys @FILE");
  line("--dump FILE", "every frame shown, 64000 palette indices each");
  line("--screenshot FILE", "the last frame shown (or frame N) as an indexed PNG");
  line("--screenshot-frame N", "take frame N for the screenshot");
  line("--record FILE", "every frame shown, as a looping animated GIF");
  for (const Backend* b : backends)
    for (const BackendOption& o : b->options)
      line(with_value(o), std::string(b->name).append(": ").append(o.help));
  line("--help", "this text");
  return text;
}

}  // namespace velmic
