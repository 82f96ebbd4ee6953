// The terminal backend's keys without a terminal: what the bytes a
// terminal sends mean, as PC keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "machine/terminal/terminal_keys.h"

#include "report.h"

namespace velmic {
namespace {

constexpr int64_t MS = 1'000'000;

std::string describe(const KeyPress& p) {
  char text[64];
  std::snprintf(text, sizeof text, "%02X%s%s%s%s", p.scan, p.extended ? " ext" : "", p.shift ? " shift" : "",
                p.ctrl ? " ctrl" : "", p.alt ? " alt" : "");
  return text;
}

std::vector<std::string> presses_of(const std::string& bytes) {
  TerminalKeys keys;
  std::vector<KeyPress> out;
  keys.feed(bytes, 0, out);
  keys.expire(TerminalKeys::ESC_TIMEOUT_NS, out);
  std::vector<std::string> described;
  for (const KeyPress& p : out) described.push_back(describe(p));
  return described;
}

TEST(TerminalKeys, SequencesAreThePcKeysTheyStandFor) {
  struct Case {
    const char* bytes;
    std::vector<std::string> presses;
  };
  const Case cases[] = {
      // The arrows, in application mode and in normal mode.
      {"\x1bOD", {"4B ext"}}, {"\x1bOC", {"4D ext"}}, {"\x1bOA", {"48 ext"}}, {"\x1bOB", {"50 ext"}},
      {"\x1b[D", {"4B ext"}}, {"\x1b[A", {"48 ext"}},
      // The keypad in application mode: + - and 4 6 8 2 are the program's keys.
      {"\x1bOk", {"4E"}}, {"\x1bOm", {"4A"}}, {"\x1bOt", {"4B"}}, {"\x1bOv", {"4D"}}, {"\x1bOx", {"48"}},
      {"\x1bOr", {"50"}}, {"\x1bOu", {"4C"}}, {"\x1bOp", {"52"}}, {"\x1bOM", {"1C ext"}}, {"\x1bOo", {"35 ext"}},
      // xterm's modifiers.
      {"\x1b[1;5D", {"4B ext ctrl"}}, {"\x1b[1;2A", {"48 ext shift"}}, {"\x1b[1;3C", {"4D ext alt"}},
      {"\x1b[1;8B", {"50 ext shift ctrl alt"}}, {"\x1b[3;5~", {"53 ext ctrl"}}, {"\x1bO5D", {"4B ext ctrl"}},
      // Editing and function keys.
      {"\x1b[2~", {"52 ext"}}, {"\x1b[5~", {"49 ext"}}, {"\x1b[H", {"47 ext"}}, {"\x1b[F", {"4F ext"}},
      {"\x1bOP", {"3B"}}, {"\x1b[15~", {"3F"}}, {"\x1b[24~", {"58"}}, {"\x1b[Z", {"0F shift"}},
      // Characters and control bytes.
      {"q", {"10"}}, {"Q", {"10 shift"}}, {"1!", {"02", "02 shift"}}, {"+", {"0D shift"}}, {"\r", {"1C"}},
      {"\t", {"0F"}}, {"\x7f", {"0E"}}, {" ", {"39"}}, {"\x03", {"2E ctrl"}}, {"\x1a", {"2C ctrl"}},
      {"\x00", {"03 ctrl"}},
      // Alt with a key; a lone Esc once nothing more comes.
      {"\x1bx", {"2D alt"}}, {"\x1b", {"01"}}, {"\x1b\x1b", {"01", "01"}},
      // Keys the PC keyboard lacks: scan code 00, still keystrokes.
      {"\xc5\xbc", {"00"}}, {"\x1b[99~", {"00"}}, {"\x1b[1;5X", {"00 ctrl"}},
      // Keys by code (CSI u, modifyOtherKeys); Shift, Ctrl, Alt alone are nothing.
      {"\x1b[97;5u", {"1E ctrl"}}, {"\x1b[27;5;97~", {"1E ctrl"}}, {"\x1b[57441u", {}}, {"\x1b[57442;5u", {}},
      {"\x1b[57443u", {}}, {"\x1b[57447u", {}},
  };
  for (const Case& c : cases) {
    const std::string bytes = *c.bytes ? std::string(c.bytes) : std::string(1, '\0');
    EXPECT_EQ(presses_of(bytes), c.presses) << test::escaped(bytes);
  }
}

TEST(TerminalKeys, AnEscWaitsForItsSequenceThenIsAKeyOfItsOwn) {
  TerminalKeys keys;
  std::vector<KeyPress> out;
  // A sequence split over three reads within the timeout is one key.
  keys.feed("\x1b", 0, out);
  keys.expire(10 * MS, out);
  keys.feed("[", 20 * MS, out);
  keys.expire(30 * MS, out);
  keys.feed("1;5D", 35 * MS, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(describe(out[0]), "4B ext ctrl");
  EXPECT_FALSE(keys.waiting());
  // An Esc alone: nothing until the timeout, then Esc.
  out.clear();
  keys.feed("\x1b", 100 * MS, out);
  keys.expire(100 * MS + TerminalKeys::ESC_TIMEOUT_NS - 1, out);
  EXPECT_TRUE(out.empty());
  keys.expire(100 * MS + TerminalKeys::ESC_TIMEOUT_NS, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].scan, 0x01);
  // An unfinished CSI sequence at the timeout: Esc, then its bytes as keys.
  out.clear();
  keys.feed("\x1b[1", 200 * MS, out);
  keys.expire(200 * MS + TerminalKeys::ESC_TIMEOUT_NS, out);
  std::vector<std::string> described;
  for (const KeyPress& p : out) described.push_back(describe(p));
  EXPECT_EQ(described, (std::vector<std::string>{"01", "1A", "02"}));
  // Noise that never ends is not held forever.
  out.clear();
  keys.feed("\x1b[" + std::string(40, '1'), 300 * MS, out);
  EXPECT_FALSE(out.empty());
  EXPECT_EQ(out[0].scan, 0x01);
}

}  // namespace
}  // namespace velmic
