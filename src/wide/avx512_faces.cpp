// WIDOCZNOSC and the depth sort's ranks on the AVX-512 path, in intrinsics.
// The culling takes sixteen faces at a time,
// their corners gathered by vertex number from a table of the screen
// positions' low 16 bits, which are all the test reads. (The portable
// kernels have no gather: the plain loop does the other paths' culling.)
// This file has the flags of avx512.cpp.
#include <cstdint>

#include "wide/kernels.h"

#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512VL__)
#include "wide/avx512_intrinsics.h"

namespace velmic::avx512 {

namespace {

constexpr int LANES = 16;  // faces, or points, a vector
constexpr int TABLE = (VERTICES + LANES - 1) / LANES * LANES;
static_assert(sizeof(PUNKT2D) == 8 && sizeof(FACE) == 6, "packed records");

// Each point's column and row, their low 16 bits side by side in 32: the
// test's differences are taken to 16 bits, and the low 16 bits of a
// difference are those of the difference of the low 16 bits.
void pack_points(const PUNKT2D* screen, uint32_t (&packed)[TABLE]) {
  // Words 4p and 4p + 2 of sixteen points in two vectors, the low halves
  // of x and y of point p: word r of the result is word 2r.
  const __m512i pick = _mm512_set_epi16(62, 60, 58, 56, 54, 52, 50, 48, 46, 44, 42, 40, 38, 36, 34, 32, 30, 28, 26, 24,
                                        22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
  for (int first = 0; first < TABLE; first += LANES) {
    const int left = VERTICES - first;  // points from `first` on
    const __mmask8 low = left >= 8 ? 0xFF : static_cast<__mmask8>((1u << left) - 1);
    const __mmask8 high = left >= 16 ? 0xFF : left <= 8 ? 0 : static_cast<__mmask8>((1u << (left - 8)) - 1);
    const __m512i p0 = _mm512_maskz_loadu_epi64(low, screen + first);
    const __m512i p1 = _mm512_maskz_loadu_epi64(high, screen + first + 8);
    _mm512_storeu_si512(packed + first, _mm512_permutex2var_epi16(p0, pick, p1));
  }
}

// The signed 16-bit low and high halves of each 32-bit lane.
__m512i low_half(__m512i v) { return _mm512_srai_epi32(_mm512_slli_epi32(v, 16), 16); }
__m512i high_half(__m512i v) { return _mm512_srai_epi32(v, 16); }

}  // namespace

// Lists, as 16 numbers a time, up to 15 past the last face it keeps.
int visible_faces_intrinsics(const FACE* faces, int n, const PUNKT2D* screen, uint16_t* list) {
  uint32_t packed[TABLE];
  pack_points(screen, packed);
  // Words 3f, 3f + 1, 3f + 2 of sixteen faces: their corners a, b, c.
  const __m512i face_word = _mm512_set_epi32(45, 42, 39, 36, 33, 30, 27, 24, 21, 18, 15, 12, 9, 6, 3, 0);
  const __m512i face_number = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  int count = 0;
  for (int first = 0; first < n; first += LANES) {
    const int left = n - first;  // faces from `first` on
    const __mmask16 in_list = left >= LANES ? 0xFFFF : static_cast<__mmask16>((1u << left) - 1);
    const uint16_t* words = &faces[first].a;
    const int word_count = 3 * (left >= LANES ? LANES : left);
    const __m512i w0 = _mm512_maskz_loadu_epi16(_bzhi_u32(~0u, word_count), words);
    const __m512i w1 = _mm512_maskz_loadu_epi16(word_count > 32 ? _bzhi_u32(~0u, word_count - 32) : 0, words + 32);
    // Corner `corner` of each face (word 3f + corner into the low half of
    // lane f, word 0 into the high half, dropped): a byte position of an
    // 8-byte entry, 8 times the vertex number.
    auto vertex = [&](int corner) {
      const __m512i word = _mm512_permutex2var_epi16(w0, _mm512_add_epi32(face_word, _mm512_set1_epi32(corner)), w1);
      return _mm512_srli_epi32(_mm512_and_si512(word, _mm512_set1_epi32(0xFFFF)), 3);
    };
    const __m512i a = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), in_list, vertex(0), packed, 4);
    const __m512i b = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), in_list, vertex(1), packed, 4);
    const __m512i c = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), in_list, vertex(2), packed, 4);
    // A = (a.x - b.x) (c.y - b.y), B = (b.x - c.x) (b.y - a.y), each
    // difference to 16 bits, each product exact in 32.
    const __m512i A = _mm512_mullo_epi32(low_half(_mm512_sub_epi16(a, b)), high_half(_mm512_sub_epi16(c, b)));
    const __m512i B = _mm512_mullo_epi32(low_half(_mm512_sub_epi16(b, c)), high_half(_mm512_sub_epi16(b, a)));
    const __mmask16 turned_towards = _mm512_mask_cmpge_epi32_mask(in_list, A, B);  // else FACENIEWIDOCZNY
    const __m512i numbers = _mm512_add_epi32(face_number, _mm512_set1_epi32(first));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(list + count),
                        _mm512_cvtepi32_epi16(_mm512_maskz_compress_epi32(turned_towards, numbers)));
    count += __builtin_popcount(turned_towards);
  }
  return count;
}

// The depth sort's ranks as ranks_of counts them (proc/qsort.h), sixteen
// keys ranked a pass: each key broadcast from memory into the comparison,
// and a lane it is below counts one by a masked add, two instructions a key
// (the portable kernel widens each mask to a vector first). A NaN is below
// nothing and nothing is below it, as with <.
void ranks_of_intrinsics(const float* keys, int n, int groups, uint16_t* rank) {
  static_assert(RANK_GROUP % LANES == 0, "groups of whole vectors");
  const int count = RANK_GROUP * groups;
  const __m512i one = _mm512_set1_epi32(1);
  for (int first = 0; first < n; first += LANES) {
    const __m512 against = _mm512_loadu_ps(keys + first);
    __m512i even = _mm512_setzero_si512(), odd = _mm512_setzero_si512();  // per lane, the keys below, every other key
    for (int k = 0; k < count; k += 2) {
      even = _mm512_mask_add_epi32(even, _mm512_cmp_ps_mask(against, _mm512_set1_ps(keys[k]), _CMP_GT_OQ), even, one);
      odd = _mm512_mask_add_epi32(odd, _mm512_cmp_ps_mask(against, _mm512_set1_ps(keys[k + 1]), _CMP_GT_OQ), odd, one);
    }
    const int left = n - first;  // keys from `first` on
    const __mmask16 ranked = left >= LANES ? 0xFFFF : static_cast<__mmask16>((1u << left) - 1);
    _mm256_mask_storeu_epi16(rank + first, ranked, _mm512_cvtepi32_epi16(_mm512_add_epi32(even, odd)));
  }
}

}  // namespace velmic::avx512
#endif
