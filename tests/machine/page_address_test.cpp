// The page's address read as the command line's options: what it asks for,
// and every broken one refused with one line.
#include <gtest/gtest.h>

#include "machine/page/page_options.h"

namespace velmic {
namespace {

// Hands query strings to parse_page_query and compares the options or the message that come back,
// with no browser involved. Each result carries both, and an empty error marks a query that was
// accepted. use_key_file then works on options already parsed and returns a message of its own, so
// the last test calls the two in that order.
TEST(PageQuery, ReadsTheAddress) {
  const PageParse none = parse_page_query("");
  EXPECT_EQ(none.error, "");
  EXPECT_EQ(none.options.page.variant, 'a');
  EXPECT_EQ(none.options.page.pacing, Pacing::Vga);  // 70 Hz, as the window's default
  EXPECT_EQ(none.options.page.scale, Scale::Sharp);  // as the window's default
  // Without the parameter, frames holds no value at all, which is not the same as zero.
  EXPECT_FALSE(none.options.frames);

  // Mixes the accepted spellings: a capital B, hex digits in lower case, and %3A and %2C beside a
  // plain colon. The keys decode to 1:4B,3:1c, so the second is scan code 0x1C in frame 3.
  const PageParse all = parse_page_query("?variant=B&frames=300&keys=1%3A4B%2C3:1c&timing=vga&pause=7&checksums=1");
  ASSERT_EQ(all.error, "");
  EXPECT_EQ(all.options.page.variant, 'b');
  EXPECT_EQ(all.options.page.pacing, Pacing::Vga);
  EXPECT_EQ(all.options.frames, 300u);
  ASSERT_EQ(all.options.keys.size(), 2u);
  EXPECT_EQ(all.options.keys[1].frame, 3u);
  EXPECT_EQ(all.options.keys[1].scan, 0x1C);
  EXPECT_EQ(all.options.page.pause_at, 7u);
  EXPECT_TRUE(all.options.page.checksums);
  // The leading question mark may be left out, and the empty pieces after && do not disturb the
  // timing.
  EXPECT_EQ(parse_page_query("timing=none&&").options.page.pacing, Pacing::None);
  EXPECT_EQ(parse_page_query("timing=display").options.page.pacing, Pacing::Display);
  // Goes over the table itself, so a new scale is covered without a change here. The way back must
  // give the same name, so no two names may share a scale.
  for (const auto& [name, scale] : SCALE_NAMES) {
    EXPECT_EQ(parse_page_query(std::string("?scale=") + std::string(name)).options.page.scale, scale) << name;
    EXPECT_EQ(scale_name(scale), name);
  }
}

TEST(PageQuery, RefusesBrokenAddressesWithOneLine) {
  struct Case {
    const char* query;
    const char* error;
  };
  // Values are checked after decoding: %2B5 becomes +5 and is refused for its sign. 1000000000001
  // is one past the largest pause, and the twenty nines exceed 64 bits, so a wrapped number must
  // not pass for a valid one.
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
      {"?scale=Sharp", "scale: 'Sharp' is not sharp, nearest, integer or crt"},
      {"?scale=nearest&scale=crt", "scale given twice"},
      {"?pause=-1", "pause: '-1' is not a frame number from 1"},
      {"?pause=0", "pause: '0' is not a frame number from 1"},
      {"?pause=", "pause: '' is not a frame number from 1"},
      {"?pause=1000000000001", "pause: '1000000000001' is not a frame number from 1"},
      {"?pause=99999999999999999999", "pause: '99999999999999999999' is not a frame number from 1"},
      {"?pause=%2B5", "pause: '+5' is not a frame number from 1"},
      {"?checksums=yes", "checksums: 'yes' is not 1"},
      {"?frames=5&frames=6", "frames given twice"},
      {"?frames=%4", "a broken %-escape in 'frames=%4'"},
      {"?frame=5", "unknown parameter 'frame' (the page takes variant, frames, keys, timing, scale, pause, checksums)"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_page_query(c.query).error, c.error) << c.query;
}

// The pause's frame number: the largest taken, leading zeros taken within
// its 13 digits.
TEST(PageQuery, PauseFrameNumbers) {
  EXPECT_EQ(parse_page_query("?pause=1000000000000").options.page.pause_at, 1000000000000u);
  const PageParse zeros = parse_page_query("?pause=0000000000007");
  EXPECT_EQ(zeros.error, "");
  EXPECT_EQ(zeros.options.page.pause_at, 7u);
  // Fourteen digits are refused for their length, though the value would still be 7.
  EXPECT_EQ(parse_page_query("?pause=00000000000007").error, "pause: '00000000000007' is not a frame number from 1");
}

// A key file loaded in the page types its keys instead of the address's;
// a bad one is named by its line and changes nothing.
TEST(PageQuery, KeyFileInPlaceOfTheAddressKeys) {
  PageParse parsed = parse_page_query("?keys=1:4B,2:4B&frames=9");
  ASSERT_EQ(parsed.error, "");
  // Comment lines, blank lines and a comment after a key are skipped, which leaves two keys. The
  // address's keys are replaced, not added to, and its frames=9 stays.
  EXPECT_EQ(use_key_file(parsed.options, "# velmic-a: a session\n3:4E\n\n5:01  # the end\n"), "");
  ASSERT_EQ(parsed.options.keys.size(), 2u);
  EXPECT_EQ(parsed.options.keys[0].frame, 3u);
  EXPECT_EQ(parsed.options.keys[0].scan, 0x4E);
  EXPECT_EQ(parsed.options.keys[1].scan, 0x01);
  EXPECT_EQ(parsed.options.frames, 9u);

  // The first line is good by itself, so a file applied line by line would leave a key at frame 7.
  // The checks below still find two keys, the first at frame 3.
  EXPECT_EQ(use_key_file(parsed.options, "7:4B\n6:4D\n"), "line 2: frames must not decrease");
  EXPECT_EQ(use_key_file(parsed.options, "# nothing\n"), "no keys in it");
  ASSERT_EQ(parsed.options.keys.size(), 2u);
  EXPECT_EQ(parsed.options.keys[0].frame, 3u);
}

}  // namespace
}  // namespace velmic
