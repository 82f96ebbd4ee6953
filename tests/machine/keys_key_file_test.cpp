// Key files as --keys @FILE reads them: entries a line, comments and blank
// lines skipped, and every bad file refused in one line naming it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "machine/keys/scripted_keys.h"
#include "run_process.h"
#include "written_files.h"

namespace velmic {
namespace {

using test::fresh_path;
using test::written;

// The one parser of whole numbers (key files and lists, the options, the
// window's size, the page's address).
TEST(WholeNumber, DigitsAloneUpToTheMostAreANumber) {
  uint64_t n = 99;
  EXPECT_EQ(parse_whole_number("0", n), WholeNumber::Number);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(parse_whole_number("007", n), WholeNumber::Number);
  EXPECT_EQ(n, 7u);
  EXPECT_EQ(parse_whole_number("18446744073709551615", n), WholeNumber::Number);
  EXPECT_EQ(n, UINT64_MAX);
  EXPECT_EQ(parse_whole_number("8", n, 8), WholeNumber::Number);
  EXPECT_EQ(n, 8u);
  n = 99;
  EXPECT_EQ(parse_whole_number("9", n, 8), WholeNumber::TooLarge);
  EXPECT_EQ(parse_whole_number("18446744073709551616", n), WholeNumber::TooLarge);
  EXPECT_EQ(parse_whole_number("000000000000000000000099999999999999999999", n), WholeNumber::TooLarge);
  for (const char* text : {"", "-1", "+1", " 1", "1 ", "1x", "0x10", "1e3", "\xd9\xa3"})
    EXPECT_EQ(parse_whole_number(text, n), WholeNumber::NotANumber) << text;
  EXPECT_EQ(n, 99u) << "set only for a number";
}

TEST(KeyFile, ReadsEntriesSkippingCommentsAndBlankLines) {
  const std::string path = written("good.keys",
                                   "# velmic-a: a header\n"
                                   "\n"
                                   "1:4B\n"
                                   "  1:4d   # Right, behind Left\r\n"
                                   "\t\n"
                                   "#1:4B, a comment without a blank\n"
                                   "2:48 #x\n"
                                   "2:50#behind Up\n"
                                   "7:01");  // no line end at the end
  std::vector<ScriptedKey> keys;
  ASSERT_EQ(read_key_file(path, keys), "");
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[0].frame, 1u);
  EXPECT_EQ(keys[0].scan, 0x4B);
  EXPECT_EQ(keys[1].scan, 0x4D);
  EXPECT_EQ(keys[2].frame, 2u);
  EXPECT_EQ(keys[2].scan, 0x48);
  EXPECT_EQ(keys[3].scan, 0x50);
  EXPECT_EQ(keys[4].frame, 7u);
  EXPECT_EQ(keys[4].scan, 0x01);
}

TEST(KeyFile, BadFilesAreOneLineNamingTheFileAndLine) {
  struct Case {
    const char* text;
    const char* message;  // after "FILE: "
  };
  const Case cases[] = {
      {"1:4B\n2:4\n", "line 2: the scan code must be two hex digits"},
      {"# header\n\n0:4B\n", "line 3: the frame must be a number from 1"},
      {"5:4B\n4:4D\n", "line 2: frames must not decrease"},
      {"1:4B\n1 4D\n", "line 2: not FRAME:SCANCODE"},
      {"1:4B,2:4D\n", "line 1: the scan code must be two hex digits"},
      {"1000000000001:4B\n", "line 1: the frame must be a number from 1"},
      {"# only a comment\n\n", "no keys in it"},
      {"", "no keys in it"},
  };
  for (const Case& c : cases) {
    const std::string path = written("bad.keys", c.text);
    std::vector<ScriptedKey> keys;
    EXPECT_EQ(read_key_file(path, keys), path + ": " + c.message) << c.text;
  }
  std::vector<ScriptedKey> keys;
  const std::string long_line = written("long.keys", "1:4B\n" + std::string(5000, ' ') + "2:4B\n");
  EXPECT_EQ(read_key_file(long_line, keys), long_line + ": line 2 is too long");
  EXPECT_NE(read_key_file(fresh_path("missing.keys"), keys).find("cannot read"), std::string::npos);
  EXPECT_NE(read_key_file(std::filesystem::temp_directory_path(), keys).find("cannot read"), std::string::npos);
}

// Seeded random files from good and bad pieces: each is read whole into keys
// that could have been typed, or refused with one line naming it.
TEST(KeyFile, RandomFilesAreReadOrRefusedInOneLine) {
  static const char* const pieces[] = {"1:4B", "2:4d", "12:01", "0:4B", "1:4", "1:GG", ":4B", "7:", "x", "",
                                       " ", "\t", "#", "# c", "\r", "\n", "\n", "\n", "3:4E # x", "1:4B:4D",
                                       "18446744073709551616:4B", "1000000000000:FF", "\xff\xfe", "@", ","};
  std::mt19937_64 rng(17);
  const std::string path = fresh_path("random.keys");
  int read = 0, refused = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (uint64_t n = rng() % 12; n > 0; --n) text += pieces[rng() % std::size(pieces)];
    if (rng() % 50 == 0) text += std::string(5000, 'x');
    if (rng() % 50 == 0) text += std::string(3, '\0');
    std::ofstream(path, std::ios::binary) << text;
    std::vector<ScriptedKey> keys;
    const std::string error = read_key_file(path, keys);
    if (error.empty()) {
      ++read;
      ASSERT_FALSE(keys.empty()) << text;
      for (size_t i = 0; i < keys.size(); ++i) {
        ASSERT_TRUE(keys[i].frame >= 1 && keys[i].frame <= MAX_FRAMES) << text;
        ASSERT_TRUE(i == 0 || keys[i].frame >= keys[i - 1].frame) << text;
      }
    } else {
      ++refused;
      ASSERT_EQ(error.rfind(path + ": ", 0), 0u) << error;
      ASSERT_EQ(error.find('\n'), std::string::npos) << error;
    }
  }
  EXPECT_GT(read, 100);
  EXPECT_GT(refused, 100);
}

// Seeded random files of lines whose meaning is known, in random case and
// blanks, with and without comments and CR LF: each reads to exactly its
// keys, or is refused naming its first bad line.
TEST(KeyFile, RandomFilesReadToTheirKeysOrTheirFirstBadLine) {
  struct Bad {
    const char* entry;
    const char* message;
  };
  static const Bad BAD[] = {{"1:4", "the scan code must be two hex digits"},
                            {"1:GG", "the scan code must be two hex digits"},
                            {"1:4B:4D", "the scan code must be two hex digits"},
                            {"0:4B", "the frame must be a number from 1"},
                            {"1000000000001:4B", "the frame must be a number from 1"},
                            {"18446744073709551616:4B", "the frame must be a number from 1"},
                            {"1 :4B", "the frame must be a number from 1"},
                            {"x", "not FRAME:SCANCODE"},
                            {"1 4B", "not FRAME:SCANCODE"}};
  static const char* const BLANKS[] = {"", " ", "\t", "  \t "};
  static const char* const COMMENTS[] = {"#", "# a comment", "#1:4B", "##", "#\t1:GG"};
  std::mt19937_64 rng(24);
  const auto pick = [&](const auto& table) { return table[rng() % std::size(table)]; };
  int read = 0, refused = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text, error;
    std::vector<ScriptedKey> keys;
    uint64_t frame = 1;  // the frame of the last key
    const int lines = static_cast<int>(rng() % 12);
    for (int n = 1; n <= lines; ++n) {
      std::string line = pick(BLANKS);
      std::string problem;  // what is wrong with the line, "" when nothing
      switch (rng() % 6) {
        case 0: break;                                // blank
        case 1: line += pick(COMMENTS); break;        // a comment alone
        case 2: {                                     // frames must not decrease
          if (frame == 1) break;
          line += std::to_string(frame - 1) + ":4B";
          problem = "frames must not decrease";
          break;
        }
        case 3: {
          const Bad& bad = pick(BAD);
          line += bad.entry;
          problem = bad.message;
          break;
        }
        default: {                                    // a key
          frame += rng() % 3;
          const int scan = static_cast<int>(rng() % 256);
          char entry[40];
          std::snprintf(entry, sizeof entry, rng() % 2 ? "%llu:%02X" : "%llu:%02x", static_cast<unsigned long long>(frame), scan);
          line += entry;
          if (error.empty()) keys.push_back({frame, static_cast<uint8_t>(scan)});
        }
      }
      line += pick(BLANKS);
      if (rng() % 3 == 0) line += pick(COMMENTS);
      if (error.empty() && !problem.empty()) error = "line " + std::to_string(n) + ": " + problem;
      text += line + (n < lines || rng() % 2 ? (rng() % 4 == 0 ? "\r\n" : "\n") : "");
    }
    if (error.empty() && keys.empty()) error = "no keys in it";
    std::vector<ScriptedKey> got;
    ASSERT_EQ(parse_key_file(text, got), error) << text;
    if (!error.empty()) {
      ++refused;
      continue;
    }
    ++read;
    ASSERT_EQ(got.size(), keys.size()) << text;
    for (size_t i = 0; i < keys.size(); ++i) {
      ASSERT_EQ(got[i].frame, keys[i].frame) << text;
      ASSERT_EQ(got[i].scan, keys[i].scan) << text;
    }
  }
  EXPECT_GT(read, 500);
  EXPECT_GT(refused, 500);
}

TEST(KeyFile, LimitIsTheCommandLines) {
  std::string text;
  for (size_t i = 0; i < MAX_SCRIPTED_KEYS; ++i) text += "1:4B\n";
  const std::string full = written("full.keys", text);
  std::vector<ScriptedKey> keys;
  EXPECT_EQ(read_key_file(full, keys), "");
  EXPECT_EQ(keys.size(), MAX_SCRIPTED_KEYS);
  const std::string over = written("over.keys", text + "# one more\n2:4B\n");
  keys.clear();
  EXPECT_EQ(read_key_file(over, keys), over + ": line 1000002: more than 1000000 keys");
}

// What the page saves in the middle of a run: the lines made final and
// those held back for the frame on the screen, which the next frame makes
// final as they stood.
TEST(KeyFileText, LinesHeldBackAreTheSessionSoFar) {
  KeyFileText text;
  std::string final_lines = text.key(2, 0x4B);
  final_lines += text.key(2, 0x4D);
  EXPECT_EQ(final_lines, "");
  EXPECT_EQ(text.held(), "2:4B\n2:4D\n");
  final_lines += text.key(3, 0x4E);
  EXPECT_EQ(final_lines, "2:4B\n2:4D\n");
  EXPECT_EQ(text.held(), "3:4E\n");
  final_lines += text.ended_from_outside(3);
  EXPECT_EQ(text.held(), "# ended from outside\n3:01\n3:4E\n");
  final_lines += text.finish();
  EXPECT_EQ(text.held(), "");
  EXPECT_EQ(final_lines, "2:4B\n2:4D\n# ended from outside\n3:01\n3:4E\n");
}

}  // namespace
}  // namespace velmic
