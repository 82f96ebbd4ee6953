// The last part of a path, split in one place: by "/" everywhere, and on
// Windows by "\\" and a drive's ":" too (this file runs under Wine in the
// Windows build's tests). The dots of a folder are not the file's.
#include <gtest/gtest.h>

#include <string_view>

#include "machine/host/path.h"

namespace velmic {
namespace {

TEST(Path, TheLastPartFollowsTheLastSlash) {
  EXPECT_EQ(file_name_of("shot.png"), "shot.png");
  EXPECT_EQ(file_name_of("/tmp/shots.v2/b"), "b");
  EXPECT_EQ(file_name_of("/tmp/shots.v2/b.png"), "b.png");
  EXPECT_EQ(file_name_of("/b"), "b");
  EXPECT_EQ(file_name_of("shots/"), "");
  EXPECT_EQ(file_name_of(""), "");
}

TEST(Path, BackslashesAndADrivesColonEndAPartOnWindowsOnly) {
#if defined(_WIN32)
  EXPECT_EQ(file_name_of("Z:\\tmp\\shots.v2\\b"), "b");
  EXPECT_EQ(file_name_of("Z:\\tmp\\shots.v2\\b.png"), "b.png");
  EXPECT_EQ(file_name_of("Z:\\tmp/shots.v2\\b"), "b");
  EXPECT_EQ(file_name_of("C:velmic-a.exe"), "velmic-a.exe");
  EXPECT_EQ(file_name_of("Z:\\tmp\\"), "");
#else
  // A name on a POSIX system may hold both.
  EXPECT_EQ(file_name_of("Z:\\tmp\\shots.v2\\b"), "Z:\\tmp\\shots.v2\\b");
  EXPECT_EQ(file_name_of("/tmp/a\\b:c"), "a\\b:c");
#endif
}

}  // namespace
}  // namespace velmic
