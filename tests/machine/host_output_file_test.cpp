// Files written whole or not at all: what a write that only fails at the
// commit leaves.
#include <gtest/gtest.h>

#include <string>

#include "machine/host/output_file.h"

namespace velmic {
namespace {

TEST(OutputFile, WritesLostInTheBufferAreNotCommitted) {
  // A write smaller than the stream's buffer is taken without complaint;
  // only the flush at the commit finds /dev/full full.
  OutputFile file;
  ASSERT_TRUE(file.open("/dev/full"));
  ASSERT_TRUE(file.write("x", 1));
  EXPECT_FALSE(file.commit());
  EXPECT_NE(file.error().find("/dev/full"), std::string::npos);
}

}  // namespace
}  // namespace velmic
