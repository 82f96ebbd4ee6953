// The browser build's parts that are plain C++: its key table, its clock
// tick and the reading of its address.
#include <gtest/gtest.h>

#include <set>

#include "machine/page/clock_ticks.h"
#include "machine/keys/pc_keys.h"
#include "machine/page/page_options.h"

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
  // The shift keys held go with the press.
  const auto held = press_of_dom_code("KeyA", true, false, true);
  ASSERT_TRUE(held);
  EXPECT_TRUE(held->shift && !held->ctrl && held->alt);
}

TEST(ClockTicks, RunAtTheTimersRateWithoutDrift) {
  EXPECT_EQ(ticks_in(0), 0);
  EXPECT_EQ(ticks_in(-5), 0);
  EXPECT_EQ(ticks_in(54.925), 0);   // one tick is 54.9254 ms
  EXPECT_EQ(ticks_in(54.926), 1);
  EXPECT_EQ(ticks_in(3'600'000), 65543);  // an hour: 3600 * 1193182 / 65536 = 65543.3
  EXPECT_EQ(ticks_in(1e9), 18'206'512);   // 11.6 days

  double now = 1000;
  int ticks = 0;
  ClockTicks clock([&] { return now; });
  clock.catch_up();  // nothing installed: nothing runs
  clock.set({[](void* n) { ++*static_cast<int*>(n); }, &ticks});
  EXPECT_EQ(clock.get().context, &ticks);
  // Looks at odd moments, late or often, add up to the ticks due since set().
  for (const double at : {10.0, 54.9, 55.0, 55.1, 500.0, 501.0, 9'999.0, 10'000.0}) {
    now = 1000 + at;
    clock.catch_up();
    EXPECT_EQ(ticks, ticks_in(at)) << at;
  }
  EXPECT_EQ(ticks, 182);
  clock.set({});  // stopped: no tick runs, however late
  now += 60'000;
  clock.catch_up();
  EXPECT_EQ(ticks, 182);
}

TEST(PageQuery, ReadsTheAddress) {
  const PageParse none = parse_page_query("");
  EXPECT_EQ(none.error, "");
  EXPECT_EQ(none.page.variant, 'a');
  EXPECT_EQ(none.page.pacing, Pacing::Display);
  EXPECT_FALSE(none.page.options.frames);

  const PageParse all = parse_page_query("?variant=B&frames=300&keys=1%3A4B%2C3:1c&timing=vga&pause=7&checksums=1");
  ASSERT_EQ(all.error, "");
  EXPECT_EQ(all.page.variant, 'b');
  EXPECT_EQ(all.page.pacing, Pacing::Vga);
  EXPECT_EQ(all.page.options.frames, 300u);
  ASSERT_EQ(all.page.options.keys.size(), 2u);
  EXPECT_EQ(all.page.options.keys[1].frame, 3u);
  EXPECT_EQ(all.page.options.keys[1].scan, 0x1C);
  EXPECT_EQ(all.page.pause_at, 7u);
  EXPECT_TRUE(all.page.checksums);
  EXPECT_EQ(parse_page_query("timing=none&&").page.pacing, Pacing::None);
}

TEST(PageQuery, RefusesBrokenAddressesWithOneLine) {
  struct Case {
    const char* query;
    const char* error;
  };
  const Case cases[] = {
      {"?frames=abc", "frames: 'abc' is not a positive whole number"},
      {"?frames=0", "frames: '0' is not a positive whole number"},
      {"?frames", "frames: '' is not a positive whole number"},
      {"?keys=1:4", "keys: entry 1: the scan code must be two hex digits"},
      {"?keys=2:4B,1:4D", "keys: entry 2: frames must not decrease"},
      {"?keys=", "keys: empty key list"},
      {"?keys=@keys.txt", "keys: entry 1: not FRAME:SCANCODE"},
      {"?variant=c", "variant: 'c' is not a or b"},
      {"?timing=fast", "timing: 'fast' is not display, vga or none"},
      {"?pause=-1", "pause: '-1' is not a frame number from 1"},
      {"?pause=0", "pause: '0' is not a frame number from 1"},
      {"?pause=", "pause: '' is not a frame number from 1"},
      {"?checksums=yes", "checksums: 'yes' is not 1"},
      {"?frames=5&frames=6", "frames given twice"},
      {"?frames=%4", "a broken %-escape in 'frames=%4'"},
      {"?frame=5", "unknown parameter 'frame' (the page takes variant, frames, keys, timing, pause, checksums)"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_page_query(c.query).error, c.error) << c.query;
}

// A key file loaded in the page types its keys instead of the address's;
// a bad one is named by its line and changes nothing.
TEST(PageQuery, KeyFileInPlaceOfTheAddressKeys) {
  PageParse parsed = parse_page_query("?keys=1:4B,2:4B&frames=9");
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(use_key_file(parsed.page, "# velmic-a: a session\n3:4E\n\n5:01  # the end\n"), "");
  ASSERT_EQ(parsed.page.options.keys.size(), 2u);
  EXPECT_EQ(parsed.page.options.keys[0].frame, 3u);
  EXPECT_EQ(parsed.page.options.keys[0].scan, 0x4E);
  EXPECT_EQ(parsed.page.options.keys[1].scan, 0x01);
  EXPECT_EQ(parsed.page.options.frames, 9u);

  EXPECT_EQ(use_key_file(parsed.page, "7:4B\n6:4D\n"), "line 2: frames must not decrease");
  EXPECT_EQ(use_key_file(parsed.page, "# nothing\n"), "no keys in it");
  ASSERT_EQ(parsed.page.options.keys.size(), 2u);
  EXPECT_EQ(parsed.page.options.keys[0].frame, 3u);
}

}  // namespace
}  // namespace velmic
