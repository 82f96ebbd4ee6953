// Fuzz target for the page's address: the input is its search part, read
// by parse_page_query() as the page reads location.search, and after a NUL
// byte, when there is one, the text of a key file to replay in place of
// the address's keys (use_key_file(), as velmic_run() takes it).
//
// An accepted address gives page options in their ranges, and they are
// the options the page describes: written back as an address of the
// parameters the page takes, plainly or with its characters %-escaped,
// they read to the same options (the address names every parameter the
// page takes, as its refusal lists them, and nothing else). A refused one gives a message that
// reaches the page (through printable(), as page_main.cpp sends it) as one
// printable line: no escape and no control character gets there. A key
// file either gives the keys the key file reader gives, or leaves the
// address's keys alone, with one printable line.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "key_lists.h"
#include "machine/page/page_options.h"

namespace velmic::fuzz {
namespace {

std::string wrong_page(const Options& p) {
  if (p.page.variant != 'a' && p.page.variant != 'b') return "a variant neither a nor b";
  const Pacing pacing = p.page.pacing;
  if (pacing != Pacing::Display && pacing != Pacing::Vga && pacing != Pacing::None) return "no pacing";
  if (scale_name(p.page.scale) == SCALE_NAMES[0].first && p.page.scale != SCALE_NAMES[0].second) return "no scale";
  const auto out_of_range = [](std::optional<uint64_t> n) { return n && (*n == 0 || *n > MAX_FRAMES); };
  if (out_of_range(p.frames) || out_of_range(p.page.pause_at)) return "a frame number out of range";
  const std::vector<ScriptedKey>& keys = p.keys;
  if (keys.size() > MAX_SCRIPTED_KEYS) return "too many keys";
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].frame == 0 || keys[i].frame > MAX_FRAMES) return "a key's frame out of range";
    if (i > 0 && keys[i].frame < keys[i - 1].frame) return "key frames decrease";
  }
  if (p.backend || !p.backend_options.empty() || p.help || !p.dump.empty() || !p.screenshot.empty() ||
      !p.record.empty() || !p.save_keys.empty() || p.screenshot_frame)
    return "an option the page does not take";
  return "";
}

// The address of these options, each value %-escaped in every character
// when `escape_all` (hex digits in either case).
std::string address_of(const Options& p, bool escape_all) {
  const auto value = [&](const std::string& plain) {
    if (!escape_all) return plain;
    std::string escaped;
    for (size_t i = 0; i < plain.size(); ++i) {
      char e[4];
      std::snprintf(e, sizeof e, i % 2 ? "%%%02x" : "%%%02X", static_cast<unsigned char>(plain[i]));
      escaped += e;
    }
    return escaped;
  };
  std::string query = "?variant=" + value(std::string(1, p.page.variant));
  query += "&timing=" + value(std::string(pacing_name(p.page.pacing)));
  query += "&scale=" + value(std::string(scale_name(p.page.scale)));
  if (p.frames) query += "&frames=" + value(std::to_string(*p.frames));
  if (!p.keys.empty()) query += "&keys=" + value(key_list_of(p.keys));
  if (p.page.pause_at) query += "&pause=" + value(std::to_string(*p.page.pause_at));
  if (p.page.checksums) query += "&checksums=" + value("1");
  return query;
}

std::string differs(const Options& a, const Options& b) {
  if (a.page.variant != b.page.variant || a.page.pacing != b.page.pacing || a.page.scale != b.page.scale ||
      a.page.checksums != b.page.checksums)
    return "the page's choices differ";
  if (a.page.pause_at != b.page.pause_at || a.frames != b.frames) return "the frame numbers differ";
  const auto& ka = a.keys;
  const auto& kb = b.keys;
  if (ka.size() != kb.size()) return "the keys differ";
  for (size_t i = 0; i < ka.size(); ++i)
    if (ka[i].frame != kb[i].frame || ka[i].scan != kb[i].scan) return "the keys differ";
  return "";
}

}  // namespace
}  // namespace velmic::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmic;
  using namespace velmic::fuzz;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  PageParse parsed = parse_page_query(input.substr(0, nul));
  if (parsed.error.empty() && nul != std::string_view::npos) {
    const std::string_view key_file = input.substr(nul + 1);
    const std::vector<ScriptedKey> address_keys = parsed.options.keys;
    std::vector<ScriptedKey> file_keys;
    const std::string read = parse_key_file(key_file, file_keys);
    const std::string e = use_key_file(parsed.options, key_file);
    if (e != read) broken("the page reads a key file as '" + e + "', the reader as '" + read + "'", input);
    const std::vector<ScriptedKey>& now = parsed.options.keys;
    const std::vector<ScriptedKey>& wanted = e.empty() ? file_keys : address_keys;
    const bool same = now.size() == wanted.size() &&
                      std::equal(now.begin(), now.end(), wanted.begin(), [](const ScriptedKey& a, const ScriptedKey& b) {
                        return a.frame == b.frame && a.scan == b.scan;
                      });
    if (!same) broken(e.empty() ? "a key file read, but not its keys" : "a refused key file changed the keys", input);
    if (!e.empty()) parsed.error = "the key file: " + e;
  }
  if (!parsed.error.empty()) {
    const std::string shown = printable(parsed.error);
    if (!one_printable_line(shown)) broken("the page would show more than one printable line: " + escaped(shown), input);
    return 0;
  }
  if (const std::string e = wrong_page(parsed.options); !e.empty()) broken("accepted " + e, input);
  for (const bool escape_all : {false, true}) {
    const std::string address = address_of(parsed.options, escape_all);
    const PageParse again = parse_page_query(address);
    if (!again.error.empty()) broken("written back as " + address + " it is refused: " + again.error, input);
    if (const std::string d = differs(parsed.options, again.options); !d.empty())
      broken("written back as " + address + ", " + d, input);
  }
  return 0;
}
