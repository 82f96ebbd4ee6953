// The one table of PC keys, for the window (USB usages) and the page
// (KeyboardEvent.code): each key once, and what the browser's keys type.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string_view>

#include "machine/keys/pc_keys.h"

namespace velmic {
namespace {

// Every key once for the browser and once for USB: the page and the
// window take their keys from this one table.
TEST(PcKeys, EachNameAndUsageOnce) {
  std::set<std::string_view> codes;
  std::set<uint16_t> usages;
  for (const PcKey& k : pc_keys()) {
    if (!k.code.empty()) {
      EXPECT_TRUE(codes.insert(k.code).second) << k.code << " twice";
    }
    const bool older_name = k.code == "OSLeft" || k.code == "OSRight";
    if (!older_name) {
      EXPECT_TRUE(usages.insert(k.usage).second) << k.usage << " twice";
    }
    const KeyPress by_usage = press_of_usage(k.usage, false, false, false);
    EXPECT_EQ(by_usage.scan, k.scan) << k.usage;
    EXPECT_EQ(by_usage.extended, k.extended) << k.usage;
  }
}

TEST(DomKeys, TypeWhatThePcTyped) {
  struct Case {
    const char* code;
    std::optional<uint8_t> scan;  // what the program sees; nothing: no keystroke
  };
  const Case cases[] = {
      {"ArrowLeft", 0x4B}, {"Numpad4", 0x4B}, {"ArrowRight", 0x4D}, {"Numpad6", 0x4D},
      {"ArrowUp", 0x48},   {"Numpad8", 0x48}, {"ArrowDown", 0x50},  {"Numpad2", 0x50},
      {"NumpadAdd", 0x4E}, {"NumpadSubtract", 0x4A}, {"Escape", 0x01}, {"Enter", 0x1C},
      {"KeyA", 0x1E},      {"F24", 0x00},     {"Unidentified", 0x00},
      {"ShiftLeft", std::nullopt}, {"ShiftRight", std::nullopt}, {"ControlLeft", std::nullopt},
      {"AltRight", std::nullopt},  {"MetaLeft", std::nullopt},   {"OSLeft", std::nullopt},
      {"NumLock", std::nullopt},   {"CapsLock", std::nullopt},   {"Fn", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto press = press_of_dom_code(c.code, false, false, false);
    EXPECT_EQ(press ? bios_keystroke(*press) : std::nullopt, c.scan) << c.code;
  }
  // A key event without a code (an input method, an on-screen keyboard) is
  // a key the PC lacked, never the table's keys that have no browser name
  // (the ISO keyboard's # as USB names it, 2Bh): it ends the demo, with Alt
  // held too.
  for (const bool alt : {false, true}) {
    const auto no_code = press_of_dom_code("", false, false, alt);
    ASSERT_TRUE(no_code) << alt;
    EXPECT_EQ(no_code->scan, 0x00) << alt;
    EXPECT_EQ(bios_keystroke(*no_code), std::optional<uint8_t>(0x00)) << alt;
  }
  // The shift keys held go with the press.
  const auto held = press_of_dom_code("KeyA", true, false, true);
  ASSERT_TRUE(held);
  EXPECT_TRUE(held->shift && !held->ctrl && held->alt);
}

}  // namespace
}  // namespace velmic
