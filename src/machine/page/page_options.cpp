#include "machine/page/page_options.h"

#include <array>
#include <vector>

#include "machine/keys/scripted_keys.h"

namespace velmic {

namespace {

constexpr std::array<std::string_view, 3> PACING_NAMES = {"display", "vga", "none"};  // in Pacing's order

std::string quoted(std::string_view shown, const std::string& value, std::string_view is_not) {
  return std::string(shown) + ": '" + value + "' is not " + std::string(is_not);
}

std::string set_variant(Options& o, std::string_view shown, const std::string& value) {
  if (value != "a" && value != "A" && value != "b" && value != "B") return quoted(shown, value, "a or b");
  o.page.variant = value == "a" || value == "A" ? 'a' : 'b';
  return "";
}

std::string set_timing(Options& o, std::string_view shown, const std::string& value) {
  for (size_t i = 0; i < PACING_NAMES.size(); ++i) {
    if (value != PACING_NAMES[i]) continue;
    o.page.pacing = static_cast<Pacing>(i);
    return "";
  }
  return quoted(shown, value, "display, vga or none");
}

std::string set_scale(Options& o, std::string_view shown, const std::string& value) {
  for (const auto& [name, scale] : SCALE_NAMES)
    if (value == name) {
      o.page.scale = scale;
      return "";
    }
  return quoted(shown, value, "sharp, nearest, integer or crt");
}

std::string set_pause(Options& o, std::string_view shown, const std::string& value) {
  uint64_t n = 0;
  // At most 13 digits, leading zeros among them.
  if (value.size() > 13 || parse_whole_number(value, n, MAX_FRAMES) != WholeNumber::Number || n == 0)
    return quoted(shown, value, "a frame number from 1");
  o.page.pause_at = n;
  return "";
}

std::string set_checksums(Options& o, std::string_view shown, const std::string& value) {
  if (value != "1") return quoted(shown, value, "1");
  o.page.checksums = true;
  return "";
}

// In the order the page lists them; "-" leaves one out of the visitor's list.
constexpr OptionSpec PAGE_PARAMETERS[] = {
    {.name = "variant", .value = "a|b", .help = "the palette", .set = set_variant},
    {.name = "frames", .value = "N", .help = "end after frame N, as if Esc was typed in it", .set = set_frames},
    {.name = "keys", .value = "FRAME:SCANCODE,...", .help = "keys to type", .set = set_key_list},
    {.name = "timing", .value = "vga|display|none", .help = "the retrace wait", .set = set_timing},
    {.name = "scale", .value = "sharp|nearest|integer|crt", .help = "how the picture is scaled", .set = set_scale},
    {.name = "pause", .value = "N", .help = "hold the picture after frame N", .set = set_pause},
    {.name = "checksums",
     .value = "1",
     .help = "keep a checksum of every frame shown, for the tests",
     .set = set_checksums,
     .synopsis = "-"},
};

struct Parameter {
  std::string name, value;
};

std::string split_query(std::string_view query, std::vector<Parameter>& parameters) {
  if (!query.empty() && query.front() == '?') query.remove_prefix(1);
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    Parameter p;
    if (!url_decode(pair.substr(0, eq), p.name) ||
        (eq != std::string_view::npos && !url_decode(pair.substr(eq + 1), p.value)))
      return "a broken %-escape in '" + std::string(pair) + "'";
    parameters.push_back(std::move(p));
  }
  return "";
}

std::string unknown(const std::string& name) {
  std::string names;
  for (const OptionSpec& o : PAGE_PARAMETERS) names.append(names.empty() ? "" : ", ").append(o.name);
  return "unknown parameter '" + name + "' (the page takes " + names + ")";
}

}  // namespace

std::span<const OptionSpec> page_parameters() { return PAGE_PARAMETERS; }

std::string page_parameter_list() {
  std::string list;
  for (const OptionSpec& o : PAGE_PARAMETERS)
    if (o.synopsis != "-") list.append(list.empty() ? "" : ", ").append(o.name).append("=").append(o.value);
  return list;
}

std::string_view pacing_name(Pacing pacing) { return PACING_NAMES[static_cast<size_t>(pacing)]; }

std::string_view scale_name(Scale scale) {
  for (const auto& [name, s] : SCALE_NAMES)
    if (s == scale) return name;
  return SCALE_NAMES[0].first;
}

bool url_decode(std::string_view text, std::string& decoded) {
  decoded.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      decoded += ' ';
    } else if (text[i] != '%') {
      decoded += text[i];
    } else {
      if (i + 2 >= text.size()) return false;
      const int hi = hex_digit(text[i + 1]), lo = hex_digit(text[i + 2]);
      if (hi < 0 || lo < 0) return false;
      decoded += static_cast<char>(hi * 16 + lo);
      i += 2;
    }
  }
  return true;
}

PageParse parse_page_query(std::string_view query) {
  PageParse result;
  std::vector<Parameter> parameters;
  result.error = split_query(query, parameters);
  GivenOnce given_once;
  for (size_t i = 0; i < parameters.size() && result.error.empty(); ++i) {
    const Parameter& p = parameters[i];
    const OptionSpec* option = option_in(PAGE_PARAMETERS, p.name);
    result.error = given_once.check(p.name);
    if (result.error.empty()) result.error = option ? option->set(result.options, p.name, p.value) : unknown(p.name);
  }
  return result;
}

std::string use_key_file(Options& options, std::string_view text) {
  std::vector<ScriptedKey> keys;
  if (std::string e = parse_key_file(text, keys); !e.empty()) return e;
  options.keys = std::move(keys);
  return "";
}

}  // namespace velmic
