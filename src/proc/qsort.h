// QSORT: the iterative quicksort of the depth records.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "types.h"

namespace velmic {

struct Kernels;

// One depth record: the face's key and its reference.
struct ZREKORD {
  float key;      // sum of the three corners' z
  uint16_t face;  // entry of LACZ
};

class Qsort {
 public:
  // Sorts records 0..n-1 of ZBUFFOR by ascending key, in place (n >= 2).
  // Records with equal keys end in the order the partitioning gives them.
  void SORT(uint16_t n);
  // The partitioning itself, Hoare's on the stack TABINDEKSOW, which SORT
  // runs when keys repeat.
  void PODZIAL(uint16_t n);
  // The pivot's record for the range of byte positions il..ip, as PODZIAL
  // takes it: (il + ip) / 12 rounded, the upper middle.
  static int32_t pivot_of(uint16_t il, uint16_t ip);

  std::array<ZREKORD, FACES> ZBUFFOR{};
  struct Range {
    uint16_t left, right;
  };
  std::array<Range, FACES> TABINDEKSOW{};  // pending ranges
  uint16_t IL = 0, IP = 0;                 // the range being partitioned
  int32_t LAX = 0;                         // the pivot's record
  static constexpr float L1_12 = std::bit_cast<float>(0x3DAAAAABu);  // just above 1/12

  const Kernels* wide = nullptr;  // the path's kernels for the ranks; none: the plain way

 private:
  // When all n keys differ (none equal, none NaN) the ascending order is the
  // only one, whatever the algorithm: each record goes straight to its rank,
  // without the partitioning's unpredictable branches. False, with ZBUFFOR
  // as it was, otherwise. When it sorts, IL, IP, LAX and TABINDEKSOW keep
  // what the last partitioning left in them.
  bool sort_by_rank(uint16_t n);
};

// The counting behind SORT's ranks: rank[i] = how many of
// keys[0..RANK_GROUP*groups) are less than keys[i], for i < n (RANK_GROUP in
// wide/kernels.h). The wide kernels give the same ranks.
void ranks_of(const float* keys, int n, int groups, uint16_t* rank);

}  // namespace velmic
