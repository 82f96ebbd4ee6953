// Options: the messages a refused option or address gives are printed
// through printable(), which must leave one line of characters to show.
#include <gtest/gtest.h>

#include <string>

#include "machine/common/options.h"

namespace velmic {
namespace {

TEST(Printable, ControlCharactersAndBytesThatAreNotUtf8AreEscaped) {
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"--frames: 'x' is not a positive whole number", "--frames: 'x' is not a positive whole number"},
      {"a\nb\r", "a\\x0Ab\\x0D"},                                   // C0: line ends
      {"\x1b[2J\x7f", "\\x1B[2J\\x7F"},                            // C0 and DEL: a terminal obeys them
      {"\xc5\xbc\xc3\xb3\xc5\x82w.png", "\xc5\xbc\xc3\xb3\xc5\x82w.png"},  // UTF-8 stays
      {"\xc2\xa0\xf0\x9f\x98\x80", "\xc2\xa0\xf0\x9f\x98\x80"},    // U+00A0, the first after C1; four bytes
      {"\xc2\x9b" "2J", "\\xC2\\x9B2J"},                           // C1 in UTF-8: CSI, U+009B
      {"\x9b" "2J", "\\x9B2J"},                                    // and as one byte, CSI to an 8-bit terminal
      {"\xa2-h", "\\xA2-h"},                                       // a continuation byte without its lead
      {"\xc3", "\\xC3"},                                           // a lead without its continuation
      {"\xc3(", "\\xC3("},
      {"\xc0\xaf", "\\xC0\\xAF"},                                  // overlong
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},                         // a surrogate
      {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},                // past U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(printable(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace velmic
