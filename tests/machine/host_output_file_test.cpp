// Files written whole or not at all: what a write that only fails at the
// commit leaves.
#include <gtest/gtest.h>

#include <string>

#include "machine/host/output_file.h"

#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "written_files.h"
#endif

namespace velmic {
namespace {

// A full device of the test's own, never the system's /dev/full: a faulty
// rule for special files would rename a file over it. (The Windows build's
// tests run in their build folder, where CMake links one to /dev/full for
// Wine to open.)
std::string full_device() {
#ifdef _WIN32
  return "full-device";
#else
  return test::full_device("full");
#endif
}

TEST(OutputFile, WritesLostInTheBufferAreNotCommitted) {
  // A write smaller than the stream's buffer is taken without complaint;
  // only the flush at the commit finds the device full.
  const std::string full = full_device();
  OutputFile file;
  ASSERT_TRUE(file.open(full));
  ASSERT_TRUE(file.write("x", 1));
  EXPECT_FALSE(file.commit());
  EXPECT_NE(file.error().find(full), std::string::npos);
}

#ifndef _WIN32
// A terminal's stream is line-buffered: each line is written as it comes.
// Once its far end has hung up, a write fails (EIO), and the C library drops
// what was in the buffer, so the flush at the commit has nothing left to
// fail on. Only the stream's error flag says that lines were lost.
TEST(OutputFile, LinesLostToATerminalThatHungUpAreNotCommitted) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string terminal = ptsname(master);
  OutputFile file;
  ASSERT_TRUE(file.open(terminal)) << file.error();
  ASSERT_TRUE(file.write("1:4B\n", 5));
  close(master);  // the far end hangs up
  file.write("2:4D\n", 5);
  EXPECT_FALSE(file.commit()) << "a line was lost without a word";
  EXPECT_NE(file.error().find(terminal), std::string::npos) << file.error();
}
#endif

}  // namespace
}  // namespace velmic
