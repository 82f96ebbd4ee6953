#include "machine/page/page_options.h"

#include <set>
#include <vector>

#include "machine/keys/scripted_keys.h"

namespace velmic {

namespace {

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

std::string read_page_option(const Parameter& p, PageOptions& page) {
  if (p.name == "variant") {
    if (p.value == "a" || p.value == "A") page.variant = 'a';
    else if (p.value == "b" || p.value == "B") page.variant = 'b';
    else return "variant: '" + p.value + "' is not a or b";
  } else if (p.name == "timing") {
    if (p.value == "display") page.pacing = Pacing::Display;
    else if (p.value == "vga") page.pacing = Pacing::Vga;
    else if (p.value == "none") page.pacing = Pacing::None;
    else return "timing: '" + p.value + "' is not display, vga or none";
  } else if (p.name == "checksums") {
    if (p.value != "1") return "checksums: '" + p.value + "' is not 1";
    page.checksums = true;
  } else if (p.name == "pause") {
    uint64_t n = 0;
    if (parse_whole_number(p.value, n, MAX_FRAMES) != WholeNumber::Number || n == 0) return "pause: '" + p.value + "' is not a frame number from 1";
    page.pause_at = n;
  }
  return "";
}

}  // namespace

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
  PageOptions& page = result.page;
  std::vector<Parameter> parameters;
  if (std::string e = split_query(query, parameters); !e.empty()) {
    result.error = std::move(e);
    return result;
  }
  std::set<std::string> seen;
  for (const Parameter& p : parameters) {
    std::string e;
    if (!seen.insert(p.name).second) e = p.name + " given twice";
    // frames and keys are read as the command line reads --frames and a
    // --keys list (the page has no files to read keys from).
    else if (p.name == "frames") e = set_frames(page.options, p.name, p.value);
    else if (p.name == "keys") e = set_key_list(page.options, p.name, p.value);
    else if (p.name == "variant" || p.name == "timing" || p.name == "checksums" || p.name == "pause")
      e = read_page_option(p, page);
    else
      e = "unknown parameter '" + p.name + "' (the page takes variant, frames, keys, timing, pause, checksums)";
    if (!e.empty()) {
      result.error = std::move(e);
      return result;
    }
  }
  return result;
}

std::string use_key_file(PageOptions& page, std::string_view text) {
  std::vector<ScriptedKey> keys;
  if (std::string e = parse_key_file(text, keys); !e.empty()) return e;
  page.options.keys = std::move(keys);
  return "";
}

}  // namespace velmic
