/*
 * Cuts dumps into frames and runs the headless program to make dumps to compare. Both runs write
 * to a fresh path and count as complete only on exit code 1; the dump is read after that. The
 * replay is compared as raw bytes, without being cut into frames.
 */
#include "dumps.h"

#include <cstdio>

#include "run_process.h"
#include "types.h"

namespace velmic::test {

std::vector<Pixels> frames_of(const std::string& dump) {
  // By pointers to bytes: copied whole, not byte by byte, even unoptimised.
  const auto* bytes = reinterpret_cast<const uint8_t*>(dump.data());
  std::vector<Pixels> frames;
  // A cut-off last frame is left out: 150,000 bytes give two frames, and the remaining 22,000 are
  // ignored.
  for (size_t at = 0; at + SCREEN_BYTES <= dump.size(); at += SCREEN_BYTES)
    frames.emplace_back(bytes + at, bytes + at + SCREEN_BYTES);
  return frames;
}

std::string key_list(const std::vector<KeyAt>& keys) {
  std::string list;
  for (const auto& [frame, scan] : keys) {
    char entry[32];
    // Frame 1 with scan code 0x1C, then frame 12 with 0x01, gives "1:1C,12:01".
    std::snprintf(entry, sizeof entry, "%s%zu:%02X", list.empty() ? "" : ",", frame, scan);
    list += entry;
  }
  return list;
}

std::vector<Pixels> headless_frames(const std::string& program, size_t count, const std::vector<KeyAt>& keys) {
  const std::string dump = fresh_path("headless-frames.raw");
  std::vector<std::string> args{"--headless", "--frames", std::to_string(count), "--dump", dump};
  if (!keys.empty()) args.insert(args.end(), {"--keys", key_list(keys)});
  // Any other exit code gives an empty list, so a partial dump is never taken for the frames asked
  // for.
  if (run_process(program, args).exit_code != 1) return {};
  return frames_of(read_file(dump));
}

testing::AssertionResult replay_shows(const std::string& program, const std::string& saved, const std::string& shown) {
  const std::string again = fresh_path("replay.raw");
  const auto r = run_process(program, {"--headless", "--keys", "@" + saved, "--dump", again});
  if (r.exit_code != 1) return testing::AssertionFailure() << "the replay ended with " << r.exit_code << ": " << r.err;
  const std::string shown_frames = read_file(shown), replay_frames = read_file(again);
  // Without a minimum, two empty dumps would compare equal and pass.
  if (shown_frames.size() <= 60u * SCREEN_BYTES)
    return testing::AssertionFailure() << "only " << shown_frames.size() / SCREEN_BYTES << " frames shown";
  // Sizes are compared first, so that a replay of another length is reported by its frame counts.
  if (replay_frames.size() != shown_frames.size())
    return testing::AssertionFailure() << "the replay has " << replay_frames.size() / SCREEN_BYTES << " frames, not "
                                       << shown_frames.size() / SCREEN_BYTES;
  if (replay_frames != shown_frames) return testing::AssertionFailure() << "the replay shows other frames";
  return testing::AssertionSuccess();
}

}  // namespace velmic::test
