// Key files: --keys @FILE read line by line, --save-keys written from a
// session, and the replay of a saved session giving the same frames.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>

#include "machine/launch/backends.h"
#include "machine/headless/headless.h"
#include "machine/files/key_file_sink.h"
#include "machine/keys/scripted_keys.h"
#include "machine/launch/command_line.h"
#include "machine/host/break_signals.h"
#include "machine/host/ticker.h"
#include "run_process.h"
#include "velmic.h"

namespace velmic {
namespace {

using test::fresh_path;
using test::read_file;
using test::run_process;

std::string written(const std::string& name, const std::string& text) {
  const std::string path = fresh_path(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(KeyFile, ReadsEntriesSkippingCommentsAndBlankLines) {
  const std::string path = written("good.keys",
                                   "# velmic-a: a header\n"
                                   "\n"
                                   "1:4B\n"
                                   "  1:4d   # Right, behind Left\r\n"
                                   "\t\n"
                                   "7:01");  // no line end at the end
  std::vector<ScriptedKey> keys;
  ASSERT_EQ(read_key_file(path, keys), "");
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].frame, 1u);
  EXPECT_EQ(keys[0].scan, 0x4B);
  EXPECT_EQ(keys[1].scan, 0x4D);
  EXPECT_EQ(keys[2].frame, 7u);
  EXPECT_EQ(keys[2].scan, 0x01);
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

TEST(KeyFile, CommandLineTakesItAndRefusesBadOnesBeforeRunning) {
  const std::string good = written("cl.keys", "2:4B\n3:1C\n");
  const ParseResult r = parse_options({"--headless", "--keys", "@" + good}, backends());
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.options.keys.size(), 2u);
  EXPECT_EQ(r.options.keys[1].scan, 0x1C);
  EXPECT_EQ(parse_options({"--keys=@" + good}, backends()).options.keys.size(), 2u);
  EXPECT_NE(parse_options({"--keys", "@"}, backends()).error, "");
  EXPECT_NE(parse_options({"--save-keys", ""}, backends()).error, "");
  EXPECT_NE(parse_options({"--save-keys", "x", "--dump", "x"}, backends()).error, "");
  EXPECT_NE(parse_options({"--save-keys", "x", "--record", "x"}, backends()).error, "");
  EXPECT_EQ(parse_options({"--save-keys", "x", "--keys", "@" + good}, backends()).error, "");

  // Through the program: one line, exit code 2, nothing drawn or written.
  const std::string bad = written("run.keys", "1:4B\n\x1b[31m\n");
  const std::string saved = fresh_path("never.keys");
  const auto run = run_process(VELMIC_A_PATH, {"--headless", "--keys", "@" + bad, "--save-keys", saved});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(bad + ": line 2: "), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << "control characters are shown, not sent";
  EXPECT_FALSE(std::filesystem::exists(saved));
}

// ---- Sessions saved and replayed ----

class KeptFrames final : public FrameSink {
 public:
  explicit KeptFrames(std::vector<std::vector<uint8_t>>& frames) : frames_(frames) {}
  void frame(uint64_t, Frame pixels, Palette) override { frames_.emplace_back(pixels.begin(), pixels.end()); }
  bool finish(std::string&) override { return true; }

 private:
  std::vector<std::vector<uint8_t>>& frames_;
};

// A keyboard of the backend's own: the keys planned for a frame are typed
// when its key check looks, as the window's events are taken.
class Typist final : public Machine {
 public:
  Typist(BreakSignals& breaks, Ticker& ticker, std::map<uint64_t, std::vector<uint8_t>> plan, uint64_t end_at)
      : Machine(Options{}, breaks, ticker), plan_(std::move(plan)), end_at_(end_at) {}
  int peek_key() override {
    for (uint8_t scan : plan_[frames_shown()]) press(KeyPress{scan});
    if (frames_shown() == end_at_) request_end();
    return Machine::peek_key();
  }

 private:
  std::map<uint64_t, std::vector<uint8_t>> plan_;
  uint64_t end_at_;
};

struct Session {
  std::vector<std::vector<uint8_t>> frames;
  std::string saved;  // the key file
};

Session typed(std::map<uint64_t, std::vector<uint8_t>> plan, uint64_t end_at) {
  Session s;
  const std::string path = fresh_path("session.keys");
  BreakSignals breaks;
  Ticker ticker;
  Typist machine(breaks, ticker, std::move(plan), end_at);
  std::string error;
  machine.add_sink(std::make_unique<KeptFrames>(s.frames));
  auto keys = KeyFileSink::open(path, "velmic-a", error);
  EXPECT_TRUE(keys) << error;
  machine.add_sink(std::move(keys));
  VelmicProgram(machine, Variant::A).START();
  EXPECT_EQ(machine.exit_code(), 1);
  s.saved = read_file(path);
  return s;
}

// A replay that does not end where the session did stops a little later.
std::vector<std::vector<uint8_t>> replayed(const std::string& saved) {
  std::vector<std::vector<uint8_t>> frames;
  Options options;
  options.frames = 50;
  const std::string error = read_key_file(written("replay.keys", saved), options.keys);
  EXPECT_EQ(error, "");
  BreakSignals breaks;
  Ticker ticker;
  Headless machine(options, breaks, ticker);
  machine.add_sink(std::make_unique<KeptFrames>(frames));
  VelmicProgram(machine, Variant::A).START();
  return frames;
}

TEST(SavedSession, ReplaysToTheSameFrames) {
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  const std::vector<uint8_t> twenty_lefts(20, 0x4B);  // five of them find the buffer full
  std::vector<uint8_t> fifteen_then_esc(15, 0x4E);
  fifteen_then_esc.push_back(0x01);  // dropped: the buffer holds 15
  struct Case {
    const char* what;
    std::map<uint64_t, std::vector<uint8_t>> plan;
    uint64_t end_at;  // the run ended from outside after this frame (0: never)
    size_t frames;
    bool steps;       // the light moved
  };
  const Case cases[] = {
      {"steps, then a key that ends it", {{2, {0x4B}}, {3, {0x4E, 0x4A}}, {5, {0x50, 0x48}}, {8, {0x1E}}}, 0, 8, true},
      {"a key held: one repeat a frame", {{2, {0x4D}}, {3, {0x4D}}, {4, {0x4D}}, {5, {0x4D}}, {6, {0x39}}}, 0, 6, true},
      {"a full buffer drops keys", {{2, twenty_lefts}, {3, fifteen_then_esc}, {4, {0x4A}}, {5, {0x01}}}, 0, 5, true},
      {"an exit key behind a step is flushed", {{1, {0x48, 0x1C}}, {4, {0x50}}}, 6, 6, true},
      {"ended from outside ahead of the keys", {{2, {0x4B}}, {5, {0x4B, 0x4D}}}, 5, 5, true},
      {"ended from outside with none typed", {}, 3, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Session session = typed(c.plan, c.end_at);
    EXPECT_EQ(session.frames.size(), c.frames);
    EXPECT_EQ(session.saved.rfind("# velmic-a: ", 0), 0u) << session.saved;
    const auto again = replayed(session.saved);
    ASSERT_EQ(again.size(), session.frames.size()) << session.saved;
    for (size_t f = 0; f < again.size(); ++f) ASSERT_TRUE(again[f] == session.frames[f]) << "frame " << f + 1;
    // The steps show: the same run without them gives other frames.
    EXPECT_EQ(replayed(std::to_string(c.frames) + ":01\n") != session.frames, c.steps);
  }
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
}

// What the page saves in the middle of a run: the lines made final and
// those held back for the frame on the screen, which the next frame makes
// final as they stood.
TEST(SavedSession, LinesHeldBackAreTheSessionSoFar) {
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

TEST(SavedSession, FileHoldsWhatTheBufferTook) {
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  std::vector<uint8_t> sixteen(16, 0x4B);
  const Session s = typed({{2, sixteen}, {4, {0x4E, 0x4A}}}, 4);
  std::string expected = "2:4B\n";
  std::string lines;
  for (int i = 0; i < 15; ++i) lines += expected;
  lines += "# ended from outside\n4:01\n4:4E\n4:4A\n";
  EXPECT_EQ(s.saved.substr(s.saved.find("\n2:") + 1), lines) << s.saved;
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
}

}  // namespace
}  // namespace velmic

namespace velmic {
namespace {

TEST(SavedSession, BreakSignalEndsTheReplayInTheSameFrame) {
  const std::string saved = fresh_path("break.keys"), shot = fresh_path("break.png"), again = fresh_path("again.png");
  const auto r = run_process(VELMIC_B_PATH, {"--headless", "--keys", "2:4B,3:4E", "--save-keys", saved,
                                             "--screenshot", shot}, 60000, SIGTERM, 300);
  ASSERT_EQ(r.exit_code, 1) << r.err;
  const std::string keys = read_file(saved);
  EXPECT_NE(keys.find("2:4B\n3:4E\n# ended from outside\n"), std::string::npos) << keys;
  const auto replay = run_process(VELMIC_B_PATH, {"--headless", "--keys", "@" + saved, "--screenshot", again});
  ASSERT_EQ(replay.exit_code, 1) << replay.err;
  EXPECT_FALSE(read_file(shot).empty());
  EXPECT_TRUE(read_file(again) == read_file(shot)) << "the last frames differ";
}

TEST(SavedSession, UnwritableFileIsRefusedBeforeDrawing) {
  const auto r = run_process(VELMIC_A_PATH, {"--headless", "--frames", "3", "--save-keys", "/nonexistent-dir/k"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("/nonexistent-dir/k"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace velmic
