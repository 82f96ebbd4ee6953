// Fuzz target for the bytes a terminal sends (TerminalKeys). The input is
// a list of steps, each a header byte and, for a read, its bytes: bit 7
// clear is a read of 1 + (bits 0..3) bytes, set a look at the Esc timer
// (expire); bits 4..6 pick how long after the step before it it comes. A
// last look at the timer comes ESC_TIMEOUT_NS after the last step.
//
// The steps are run three ways: as given; with every read cut into reads
// of one byte at the same moment; and with a sequence of Shift, Ctrl, Alt
// or another modifier key alone read before each read that finds nothing
// held. The keys of each step must be the same all three ways, and the
// modifier keys alone type nothing. Held bytes are the last ones read and
// fewer than a sequence's longest; an Esc, a CSI or SS3 sequence not yet
// complete at the end is held, not typed; a look at the timer before the
// held bytes' first has waited ESC_TIMEOUT_NS types nothing, and one after
// it leaves nothing held. Every key typed is a PC key (or 00h for a
// character the PC lacked), and what the BIOS makes of it is a keystroke
// the BIOS table can give for some press.
#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "machine/keys/bios_keys.h"
#include "machine/keys/pc_keys.h"
#include "machine/terminal/terminal_keys.h"

namespace velmic::fuzz {
namespace {

constexpr int64_t MS = 1'000'000;
constexpr int64_t WAIT = TerminalKeys::ESC_TIMEOUT_NS;
// How long after the step before: mostly at once, and around the timeout.
constexpr int64_t GAPS[8] = {0, 0, 0, 1 * MS, 15 * MS, WAIT - 1, WAIT, 45 * MS};

struct Step {
  bool read;
  int64_t at;         // when, in nanoseconds
  std::string bytes;  // what is read
};

std::vector<Step> steps_of(std::string_view input) {
  std::vector<Step> steps;
  int64_t now = 1000 * MS;
  for (size_t i = 0; i < input.size();) {
    const auto header = static_cast<uint8_t>(input[i++]);
    now += GAPS[(header >> 4) & 7];
    Step step{(header & 0x80) == 0, now, {}};
    if (step.read) {
      const size_t n = std::min<size_t>(1 + (header & 15), input.size() - i);
      if (n == 0) break;
      step.bytes = input.substr(i, n);
      i += n;
    }
    steps.push_back(std::move(step));
  }
  // And last a look at the timer once all has waited: nothing stays held.
  steps.push_back({false, now + WAIT, {}});
  return steps;
}

// Sequences of a modifier key alone, as terminals that report them send
// them: kitty's CSI u (press, repeat, release) and xterm's CSI 27 ~.
constexpr std::string_view MODIFIERS_ALONE[] = {
    "\x1b[57441u",    "\x1b[57442;5u",   "\x1b[57443;3u",   "\x1b[57444;9u",       "\x1b[57447;2:3u",
    "\x1b[57448;5:1u", "\x1b[57449;3:2u", "\x1b[57454u",     "\x1b[27;2;57441~",    "\x1b[27;5;57442~",
    "\x1b[57445;17u", "\x1b[57446;33u",  "\x1b[57450;129u", "\x1b[57452;1:3u",     "\x1b[57453;9:1u",
};

std::string describe(const std::vector<KeyPress>& presses) {
  std::string s;
  for (const KeyPress& p : presses) {
    char text[48];
    std::snprintf(text, sizeof text, "%s%02X%s%s%s%s", s.empty() ? "" : " ", p.scan, p.extended ? "e" : "",
                  p.shift ? "S" : "", p.ctrl ? "C" : "", p.alt ? "A" : "");
    s += text;
  }
  return "[" + s + "]";
}

bool same(const std::vector<KeyPress>& a, const std::vector<KeyPress>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const KeyPress& x, const KeyPress& y) {
    return x.scan == y.scan && x.extended == y.extended && x.shift == y.shift && x.ctrl == y.ctrl && x.alt == y.alt;
  });
}

// Every keystroke the BIOS table gives for some press of a PC key.
const std::set<uint8_t>& keystrokes_the_bios_gives() {
  static const std::set<uint8_t> codes = [] {
    std::set<uint8_t> all;
    for (const PcKey& key : pc_keys())
      for (int held = 0; held < 8; ++held)
        if (const auto code = bios_keystroke({key.scan, key.extended, (held & 1) != 0, (held & 2) != 0,
                                              (held & 4) != 0}))
          all.insert(*code);
    for (int held = 0; held < 8; ++held)  // a key the PC lacked
      if (const auto code = bios_keystroke({0x00, false, (held & 1) != 0, (held & 2) != 0, (held & 4) != 0}))
        all.insert(*code);
    return all;
  }();
  return codes;
}

bool is_pc_key(const KeyPress& press) {
  if (press.scan == 0x00) return true;
  for (const PcKey& key : pc_keys())
    if (key.scan == press.scan && key.extended == press.extended) return true;
  return false;
}

// The length of the stream's last Esc with what follows it, when that is a
// sequence still open (Esc alone, ESC [ and parameter bytes, ESC O and
// digits) and its Esc at `undecided` or after; else 0.
size_t open_sequence_at_end(std::string_view stream, size_t undecided) {
  const size_t esc = stream.rfind('\x1b');
  if (esc == std::string_view::npos || esc < undecided) return 0;
  const std::string_view tail = stream.substr(esc);
  if (tail.size() >= TerminalKeys::LONGEST_SEQUENCE) return 0;
  if (tail.size() == 1) return 1;
  const auto within = [&](unsigned char low, unsigned char high) {
    return std::all_of(tail.begin() + 2, tail.end(), [&](char c) {
      return static_cast<unsigned char>(c) >= low && static_cast<unsigned char>(c) <= high;
    });
  };
  if (tail[1] == '[' && within(0x20, 0x3F)) return tail.size();
  if (tail[1] == 'O' && within('0', '9')) return tail.size();
  return 0;
}

// One run of the steps; `split` reads one byte at a time, `insert` puts a
// modifier key alone before each read that finds nothing held. The keys
// typed by each step of the input, in order.
std::vector<std::vector<KeyPress>> run(const std::vector<Step>& steps, bool split, bool insert,
                                       std::string_view input) {
  TerminalKeys keys;
  std::vector<std::vector<KeyPress>> typed;
  std::string stream;                // every byte read so far
  std::vector<int64_t> arrived;      // when each came
  size_t inserted = 0;
  auto read = [&](std::string_view bytes, int64_t at, std::vector<KeyPress>& out) {
    for (size_t i = 0; i < bytes.size();) {
      const size_t n = split ? 1 : bytes.size();
      keys.feed(bytes.substr(i, n), at, out);
      i += n;
    }
    stream += bytes;
    arrived.insert(arrived.end(), bytes.size(), at);
  };
  for (const Step& step : steps) {
    std::vector<KeyPress> out;
    const std::string held_before(keys.pending());
    if (step.read) {
      if (insert && keys.pending().empty()) {
        std::vector<KeyPress> none;
        read(MODIFIERS_ALONE[inserted++ % std::size(MODIFIERS_ALONE)], step.at, none);
        if (!none.empty() || !keys.pending().empty())
          broken("a modifier key alone typed " + describe(none) + " or was held", input);
      }
      const size_t undecided = stream.size() - keys.pending().size();  // bytes before it the keys have had
      read(step.bytes, step.at, out);
      if (keys.pending().size() < open_sequence_at_end(stream, undecided))
        broken("an open sequence at the end was typed, not held: " + describe(out), input);
    } else {
      keys.expire(step.at, out);
      const size_t held = held_before.size();
      if (held > 0) {
        const int64_t first = arrived[arrived.size() - held];
        if (step.at - first < WAIT && (!out.empty() || keys.pending() != held_before))
          broken("the timer decided " + std::to_string((step.at - first) / 1000) + " us after the held bytes came",
                 input);
        if (step.at - first >= WAIT && !keys.pending().empty())
          broken("bytes still held after the timer's wait", input);
      } else if (!out.empty()) {
        broken("the timer typed keys with nothing held", input);
      }
    }
    const std::string_view pending = keys.pending();
    if (pending.size() >= TerminalKeys::LONGEST_SEQUENCE) broken("more bytes held than a sequence's longest", input);
    if (!stream.ends_with(pending)) broken("the held bytes are not the last ones read", input);
    for (const KeyPress& p : out) {
      if (!is_pc_key(p)) broken("typed a key the PC has not: " + describe({p}), input);
      const auto code = bios_keystroke(p);
      if (code && !keystrokes_the_bios_gives().contains(*code))
        broken("a keystroke the BIOS table never gives: " + describe({p}), input);
    }
    typed.push_back(std::move(out));
  }
  return typed;
}

}  // namespace
}  // namespace velmic::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmic::fuzz;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<Step> steps = steps_of(input);
  const auto given = run(steps, false, false, input);
  const auto by_bytes = run(steps, true, false, input);
  const auto with_modifiers = run(steps, false, true, input);
  for (size_t i = 0; i < steps.size(); ++i) {
    if (!same(given[i], by_bytes[i]))
      broken("step " + std::to_string(i + 1) + " typed " + describe(given[i]) + " read at once, " +
                 describe(by_bytes[i]) + " byte by byte",
             input);
    if (!same(given[i], with_modifiers[i]))
      broken("step " + std::to_string(i + 1) + " typed " + describe(given[i]) + ", " + describe(with_modifiers[i]) +
                 " after a modifier key alone",
             input);
  }
  return 0;
}
