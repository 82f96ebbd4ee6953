#include "proc/qsort.h"

#include <utility>

#include "fpu.h"

namespace velmic {

namespace {
constexpr uint16_t RECORD = 6;  // bytes of one depth record
}

// Hoare's partition on an explicit stack. IL and IP hold byte positions
// (6 per record); i and j scan in record indices.
void Qsort::SORT(uint16_t n) {
  int top = 0;  // ranges on TABINDEKSOW
  TABINDEKSOW[top++] = {0, static_cast<uint16_t>((n - 1) * RECORD)};
  while (top > 0) {  // NEXTINDEKS
    IL = TABINDEKSOW[--top].left;
    IP = TABINDEKSOW[top].right;
    for (;;) {  // PODZIAL
      // The upper middle: L1_12 lies just above 1/12, so a half rounds up.
      LAX = fpu::to_int32((fpu::ext(IL) + fpu::ext(IP)) * fpu::ext(L1_12));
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
