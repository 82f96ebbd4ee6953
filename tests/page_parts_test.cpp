// The browser build's parts that are plain C++: its key table, its clock
// tick and the reading of its address.
#include <gtest/gtest.h>

#include <set>

#include "platform/clock_ticks.h"
#include "platform/dom_keys.h"
#include "platform/page_options.h"
#include "platform/sdl_keys.h"

namespace velmic {
namespace {

// The page and the window must type the same code for the same key.
TEST(DomKeys, AgreeWithTheWindowsTable) {
  std::set<std::string_view> codes;
  for (const DomKey& k : dom_keys()) {
    EXPECT_TRUE(codes.insert(k.code).second) << k.code << " twice";
    const std::optional<uint8_t> window = bios_scan_code(static_cast<SDL_Scancode>(k.usage));
    if (k.types) EXPECT_EQ(window, k.scan) << k.code;
    else EXPECT_EQ(window, std::nullopt) << k.code;
  }
}

TEST(DomKeys, PressesAsThePcKeyboardSendsThem) {
  struct Case {
    const char* code;
    std::optional<uint8_t> scan;  // nothing: the key alone types nothing
    bool extended;
  };
  const Case cases[] = {
      {"ArrowLeft", 0x4B, true},  {"Numpad4", 0x4B, false},  {"ArrowRight", 0x4D, true},
      {"Numpad6", 0x4D, false},   {"ArrowUp", 0x48, true},   {"Numpad8", 0x48, false},
      {"ArrowDown", 0x50, true},  {"Numpad2", 0x50, false},  {"NumpadAdd", 0x4E, false},
      {"NumpadSubtract", 0x4A, false}, {"Escape", 0x01, false}, {"Enter", 0x1C, false},
      {"NumpadEnter", 0x1C, true}, {"KeyA", 0x1E, false},     {"F24", 0x00, false},
      {"Unidentified", 0x00, false},
      {"ShiftLeft", std::nullopt, false}, {"ShiftRight", std::nullopt, false},
      {"ControlLeft", std::nullopt, false}, {"AltRight", std::nullopt, false},
      {"MetaLeft", std::nullopt, false},  {"OSLeft", std::nullopt, false},
      {"NumLock", std::nullopt, false},   {"CapsLock", std::nullopt, false},
  };
  for (const Case& c : cases) {
    const auto press = press_of_dom_code(c.code, true, false, true);
    ASSERT_EQ(press.has_value(), c.scan.has_value()) << c.code;
    if (!press) continue;
    EXPECT_EQ(press->scan, *c.scan) << c.code;
    EXPECT_EQ(press->extended, c.extended) << c.code;
    EXPECT_TRUE(press->shift && !press->ctrl && press->alt) << c.code;
  }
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
      {"?variant=c", "variant: 'c' is not a or b"},
      {"?timing=fast", "timing: 'fast' is not display, vga or none"},
      {"?pause=-1", "pause: '-1' is not a frame number from 1"},
      {"?checksums=yes", "checksums: 'yes' is not 1"},
      {"?frames=5&frames=6", "frames given twice"},
      {"?frames=%4", "a broken %-escape in 'frames=%4'"},
      {"?frame=5", "unknown parameter 'frame' (the page takes variant, frames, keys, timing, pause, checksums)"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_page_query(c.query).error, c.error) << c.query;
}

}  // namespace
}  // namespace velmic
