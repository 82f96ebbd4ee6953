#include "proc/qsort.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "fpu.h"
#include "wide/kernels.h"

namespace velmic {

namespace {

constexpr uint16_t RECORD = 6;  // bytes of one depth record

// The keys in whole groups of eight; the NaN padding is less than nothing,
// so it counts for nothing.
constexpr int GROUP = RANK_GROUP;
constexpr int PADDED = (FACES + GROUP - 1) / GROUP * GROUP;

}  // namespace

void ranks_of(const float* keys, int n, int groups, uint16_t* rank) {
  for (int i = 0; i < n; ++i) {
    int below = 0;
    for (int k = 0; k < GROUP * groups; ++k) below += keys[k] < keys[i];
    rank[i] = static_cast<uint16_t>(below);
  }
}

bool Qsort::sort_by_rank(uint16_t n) {
  alignas(64) float keys[PADDED];
  const int groups = (n + GROUP - 1) / GROUP;
  for (int k = 0; k < groups * GROUP; ++k) keys[k] = k < n ? ZBUFFOR[k].key : std::numeric_limits<float>::quiet_NaN();
  uint16_t rank[FACES];
  (wide != nullptr ? wide->ranks_of : ranks_of)(keys, n, groups, rank);
  std::array<ZREKORD, FACES> sorted;
  std::array<uint16_t, FACES> taken{};  // records placed at each rank
  for (int i = 0; i < n; ++i) {
    sorted[rank[i]] = ZBUFFOR[i];
    ++taken[rank[i]];
  }
  // Equal keys (0 and -0 too) share a rank, and a NaN key, which nothing is
  // less than, shares rank 0 with the least key: then some rank is not taken
  // exactly once.
  for (int r = 0; r < n; ++r)
    if (taken[r] != 1) return false;
  std::copy_n(sorted.begin(), n, ZBUFFOR.begin());
  return true;
}

void Qsort::SORT(uint16_t n) {
  if (!sort_by_rank(n)) PODZIAL(n);
}

// L1_12 lies just above 1/12, so a half rounds up.
int32_t Qsort::pivot_of(uint16_t il, uint16_t ip) {
  return fpu::to_int32((fpu::ext(il) + fpu::ext(ip)) * fpu::ext(L1_12));
}

// Hoare's partition on an explicit stack. IL and IP hold byte positions
// (6 per record); i and j scan in record indices.
void Qsort::PODZIAL(uint16_t n) {
  int top = 0;  // ranges on TABINDEKSOW
  TABINDEKSOW[top++] = {0, static_cast<uint16_t>((n - 1) * RECORD)};
  while (top > 0) {  // NEXTINDEKS
    IL = TABINDEKSOW[--top].left;
    IP = TABINDEKSOW[top].right;
    for (;;) {  // PODZIAL
      LAX = pivot_of(IL, IP);
      const float pivot = ZBUFFOR[LAX].key;
      const int left = IL / RECORD, right = IP / RECORD;
      int i = left, j = right;
      do {
        while (ZBUFFOR[i].key < pivot) ++i;  // POZYCJALEWO
        while (ZBUFFOR[j].key > pivot) --j;  // POZYCJAPRAWO
        if (i > j) break;                    // POZYCJAKONIEC
        std::swap(ZBUFFOR[i], ZBUFFOR[j]);
        ++i;
        --j;
      } while (i <= j);
      if (i < right)  // BEZZAMIANY
        TABINDEKSOW[top++] = {static_cast<uint16_t>(i * RECORD), IP};
      if (j <= left) break;  // BEZODKLADANIA
      IP = static_cast<uint16_t>(j * RECORD);
    }
  }
}

}  // namespace velmic
