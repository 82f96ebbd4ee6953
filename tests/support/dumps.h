// Frames as --dump writes them (64,000 palette indices each, one after the
// other), and the headless program's frames to hold others against.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velmic::test {

using Pixels = std::vector<uint8_t>;

// A key typed after a frame: (frame from 1, scan code).
using KeyAt = std::pair<size_t, uint8_t>;

std::vector<Pixels> frames_of(const std::string& dump);  // whole frames only

// "F:SC,F:SC..." as --keys takes it.
std::string key_list(const std::vector<KeyAt>& keys);

// The first `count` frames of `program --headless` given `keys`; none when
// it does not run to its end.
std::vector<Pixels> headless_frames(const std::string& program, size_t count, const std::vector<KeyAt>& keys = {});

// Whether `program --headless --keys @saved` ends with exit 1 and dumps
// the very frames of `shown` (a dump of more than 60 frames).
testing::AssertionResult replay_shows(const std::string& program, const std::string& saved, const std::string& shown);

}  // namespace velmic::test
