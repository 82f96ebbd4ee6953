// Sessions saved with --save-keys: the file holds what the key buffer took
// and how the run ended, and replayed with --keys @FILE it gives the same
// frames and ends in the same frame.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "machine/files/key_file_sink.h"
#include "machine/common/machine.h"
#include "machine/headless/headless.h"
#include "machine/host/break_signals.h"
#include "machine/host/ticker.h"
#include "machine/keys/scripted_keys.h"
#include "run_process.h"
#include "velmic.h"
#include "written_files.h"

namespace velmic {
namespace {

using test::fresh_path;
using test::read_file;
using test::run_process;
using test::written;

class KeptFrames final : public FrameSink {
 public:
  explicit KeptFrames(std::vector<std::vector<uint8_t>>& frames) : frames_(frames) {}
  void frame(const Picture& p) override { frames_.emplace_back(p.pixels.begin(), p.pixels.end()); }
  bool finish(std::string&) override { return true; }

 private:
  std::vector<std::vector<uint8_t>>& frames_;
};

// A keyboard of the display's own: the keys planned for a frame are typed
// when its key check looks, as the terminal's are read.
class Typist final : public Display {
 public:
  Typist(std::map<uint64_t, std::vector<uint8_t>> plan, uint64_t end_at) : plan_(std::move(plan)), end_at_(end_at) {}
  void take_events() override {
    const uint64_t shown = machine().frames_shown();
    for (uint8_t scan : plan_[shown]) machine().press(KeyPress{scan});
    if (shown == end_at_) machine().request_end();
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
  Typist typist(std::move(plan), end_at);
  Machine machine(Options{}, typist, breaks, ticker);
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
  Headless display;
  Machine machine(options, display, breaks, ticker);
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

}  // namespace
}  // namespace velmic
