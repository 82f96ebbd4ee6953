// The depth sort: its exact order, equal keys included.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "proc/qsort.h"

namespace velmic {
namespace {

std::vector<int> sorted_faces(const std::vector<float>& keys) {
  Qsort q;
  for (size_t k = 0; k < keys.size(); ++k) q.ZBUFFOR[k] = {keys[k], static_cast<uint16_t>(k)};
  q.SORT(static_cast<uint16_t>(keys.size()));
  std::vector<int> faces;
  for (size_t k = 0; k < keys.size(); ++k) faces.push_back(q.ZBUFFOR[k].face);
  return faces;
}

TEST(Sort, OrderOfFacesIncludingEqualKeys) {
  struct Case {
    std::vector<float> keys;
    std::vector<int> faces;
  };
  const Case cases[] = {
      {{3, 1, 4, 1, 5, 9, 2, 6}, {1, 3, 6, 0, 2, 4, 7, 5}},
      {{7, 7}, {1, 0}},  // equal keys stop both scans and are exchanged
      {{7, 7, 7}, {2, 1, 0}},
      {{7, 7, 7, 7}, {2, 3, 0, 1}},
      {{7, 7, 7, 7, 7}, {3, 4, 2, 0, 1}},
      {{1, 0}, {1, 0}},
      {{0, 1}, {0, 1}},
      {{3, 3, 1, 1, 2, 2}, {2, 3, 4, 5, 1, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(sorted_faces(c.keys), c.faces) << ::testing::PrintToString(c.keys);
}

TEST(Sort, PivotIsTheUpperMiddleForEveryRange) {
  // Byte positions of records l and r: the pivot is record ceil((l + r) / 2).
  for (int l = 0; l < FACES; ++l)
    for (int r = l + 1; r < FACES; ++r)
      ASSERT_EQ(Qsort::pivot_of(static_cast<uint16_t>(6 * l), static_cast<uint16_t>(6 * r)), (l + r + 1) / 2)
          << l << " " << r;
  // And the partitioning takes it from there: two records, one range, and
  // its pivot is record 1.
  Qsort q;
  q.ZBUFFOR[0] = {1.0f, 0}, q.ZBUFFOR[1] = {0.0f, 1};
  q.PODZIAL(2);
  EXPECT_EQ(q.LAX, 1);
}

TEST(Sort, RandomKeysEndAscendingAndKeepEveryRecord) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 2000; ++round) {
    const int n = 2 + static_cast<int>(rng() % (FACES - 1));
    const int distinct = 1 + static_cast<int>(rng() % 20);  // many ties
    std::vector<float> keys(n);
    for (float& k : keys) k = static_cast<float>(rng() % distinct) * 0.25f - 1.0f;
    const std::vector<int> faces = sorted_faces(keys);
    std::vector<int> seen = faces;
    std::sort(seen.begin(), seen.end());
    for (int k = 0; k < n; ++k) ASSERT_EQ(seen[k], k);
    for (int k = 1; k < n; ++k) ASSERT_LE(keys[faces[k - 1]], keys[faces[k]]);
  }
}

}  // namespace
}  // namespace velmic
