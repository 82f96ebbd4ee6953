#include "key_steps.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "types.h"

namespace velmic::test {

namespace {

std::string when_typed(const std::vector<KeyPhase>& phases) {
  std::string when = " (frames of each phase:";
  for (const KeyPhase& p : phases)
    when += " " + p.name + " " + std::to_string(p.from + 1) + "-" + std::to_string(p.to) + ",";
  return when + ")";
}

}  // namespace

std::string explain_by_key_steps(const std::string& program, const std::vector<Pixels>& shown,
                                 std::vector<KeyPhase>& phases) {
  std::vector<KeyAt> steps;
  std::vector<Pixels> expected = headless_frames(program, shown.size(), steps);
  const auto ran = [&] { return expected.size() == shown.size(); };
  if (!ran()) return "the headless program did not give " + std::to_string(shown.size()) + " frames";
  const auto next_difference = [&](size_t from) {
    while (from < shown.size() && shown[from] == expected[from]) ++from;
    return from;
  };
  for (size_t i = next_difference(0); i < shown.size(); i = next_difference(i + 1)) {
    const auto p = std::find_if(phases.begin(), phases.end(), [&](const KeyPhase& p) { return i >= p.from && i < p.to; });
    if (p == phases.end() || !p->scan)
      return "frame " + std::to_string(i + 1) + " changed with no steering key typed" + when_typed(phases);
    steps.emplace_back(i, *p->scan);  // seen after frame i, so frame i + 1 shows it
    expected = headless_frames(program, shown.size(), steps);
    if (!ran()) return "the headless program did not give " + std::to_string(shown.size()) + " frames";
    if (shown[i] != expected[i]) return "frame " + std::to_string(i + 1) + " is not a step of " + p->name;
    ++p->steps;
  }
  return "";
}

std::string explain_by_steps_in_order(const std::string& program, const std::vector<Pixels>& shown,
                                      const std::vector<uint8_t>& scans,
                                      const std::function<Pixels(const Pixels&)>& as_shown,
                                      std::vector<KeyAt>& steps) {
  steps.clear();
  std::vector<Pixels> expected;
  const auto run = [&] {
    expected = headless_frames(program, shown.size(), steps);
    for (Pixels& frame : expected) frame = as_shown(frame);
    return expected.size() == shown.size();
  };
  const std::string short_run = "the headless program did not give " + std::to_string(shown.size()) + " frames";
  if (!run()) return short_run;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == expected[i]) continue;
    const std::string frame = "frame " + std::to_string(i + 1);
    if (steps.size() == scans.size()) return frame + " changed after the last key's step";
    steps.emplace_back(i, scans[steps.size()]);  // seen after frame i, so frame i + 1 shows it
    if (!run()) return short_run;
    if (shown[i] != expected[i]) return frame + " is not the step of key " + std::to_string(steps.size());
  }
  if (steps.size() != scans.size())
    return std::to_string(steps.size()) + " of the " + std::to_string(scans.size()) + " keys took a step";
  return "";
}

void expect_marker_moved_left(const Pixels& before, const Pixels& after) {
  const auto centre = 100 * SCREEN_W + 160;
  EXPECT_EQ(before[centre], 255);
  EXPECT_NE(after[centre], 255);
  EXPECT_NE(std::find(after.begin() + 100 * SCREEN_W, after.begin() + centre, 255), after.begin() + centre);
}

}  // namespace velmic::test
