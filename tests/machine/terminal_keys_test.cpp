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
      // Every key of the keypad in application mode (ESC O p..y are 0..9):
      // + - and 4 6 8 2 are the program's keys.
      {"\x1bOp", {"52"}}, {"\x1bOq", {"4F"}}, {"\x1bOr", {"50"}}, {"\x1bOs", {"51"}}, {"\x1bOt", {"4B"}},
      {"\x1bOu", {"4C"}}, {"\x1bOv", {"4D"}}, {"\x1bOw", {"47"}}, {"\x1bOx", {"48"}}, {"\x1bOy", {"49"}},
      {"\x1bOk", {"4E"}}, {"\x1bOm", {"4A"}}, {"\x1bOj", {"37"}}, {"\x1bOo", {"35 ext"}}, {"\x1bOM", {"1C ext"}},
      {"\x1bOn", {"53"}},
      // xterm's modifiers.
      {"\x1b[1;5D", {"4B ext ctrl"}}, {"\x1b[1;2A", {"48 ext shift"}}, {"\x1b[1;3C", {"4D ext alt"}},
      {"\x1b[1;8B", {"50 ext shift ctrl alt"}}, {"\x1b[3;5~", {"53 ext ctrl"}}, {"\x1bO5D", {"4B ext ctrl"}},
      {"\x1b[1;9D", {"4B ext alt"}},  // Meta, which the PC had not, is Alt: it does not steer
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
      // An Esc is never a part of another's bytes: a broken character ends
      // at it, and so does a sequence it comes in the middle of.
      {"\xc3\x1b[A", {"00", "48 ext"}}, {"\x1b[\x1b[A", {"01", "1A", "48 ext"}}, {"\x1bO5\x1bOA", {"01", "18 shift", "06", "48 ext"}},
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

// The wait is the held bytes' own: from when the first of them came, not
// from the last read that decoded a key.
TEST(TerminalKeys, HeldBytesWaitFromWhenTheyCame) {
  const auto described = [](const std::vector<KeyPress>& presses) {
    std::vector<std::string> d;
    for (const KeyPress& p : presses) d.push_back(describe(p));
    return d;
  };
  {
    // An Esc left behind a key it came with waits from then.
    TerminalKeys keys;
    std::vector<KeyPress> out;
    keys.feed("\x1b", 0, out);
    keys.feed("[A\x1b", 30 * MS, out);
    keys.expire(45 * MS, out);
    keys.feed("[B", 50 * MS, out);
    EXPECT_EQ(described(out), (std::vector<std::string>{"48 ext", "50 ext"}));
  }
  {
    // Escs past the longest sequence type the first; the rest still wait
    // from when they came, not from the read that overflowed.
    TerminalKeys keys;
    std::vector<KeyPress> out;
    keys.feed(std::string(TerminalKeys::LONGEST_SEQUENCE - 1, '\x1b'), 0, out);
    keys.feed("\x1b", 30 * MS, out);
    EXPECT_EQ(out.size(), 1u);
    keys.expire(TerminalKeys::ESC_TIMEOUT_NS, out);
    EXPECT_EQ(out.size(), TerminalKeys::LONGEST_SEQUENCE);
    EXPECT_FALSE(keys.waiting());
  }
}

// A sequence longer than the longest is noise however its bytes come: in
// one read or one by one.
TEST(TerminalKeys, TooLongASequenceIsNoiseInOneReadOrMany) {
  const std::string bytes = "\x1b[" + std::string(TerminalKeys::LONGEST_SEQUENCE - 2, '1') + "A";
  TerminalKeys whole, piecewise;
  std::vector<KeyPress> at_once, by_bytes;
  whole.feed(bytes, 0, at_once);
  for (const char c : bytes) piecewise.feed(std::string(1, c), 0, by_bytes);
  ASSERT_FALSE(at_once.empty());
  EXPECT_EQ(at_once[0].scan, 0x01);
  ASSERT_EQ(at_once.size(), by_bytes.size());
  for (size_t i = 0; i < at_once.size(); ++i) EXPECT_EQ(describe(at_once[i]), describe(by_bytes[i])) << i;
}

}  // namespace
}  // namespace velmic
