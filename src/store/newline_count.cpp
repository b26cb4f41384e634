// Counting LF bytes in block text: the count every block gets when it is first read, so it has to
// keep up with reading a large file. SSE2 compares 16 bytes at a time and sums the matches in byte
// lanes, folding them into the total before a lane can overflow.
#include <cstring>

#include "store/block_store.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vq {

size_t CountNewlines(const uint8_t* data, size_t size) {
  size_t count = 0;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i newline = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  while (size - i >= 16) {
    // Each byte lane gains at most one per step, so 255 steps cannot overflow it.
    size_t steps = (size - i) / 16;
    if (steps > 255) steps = 255;
    __m128i lanes = zero;
    for (size_t k = 0; k < steps; ++k, i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, newline));
    }
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    count += static_cast<size_t>(_mm_cvtsi128_si64(sums)) +
             static_cast<size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
#else
  // Portable fallback: eight bytes per step, a zero byte in x ^ 0x0A0A... marks an LF.
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  for (; size - i >= 8; i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, 8);
    const uint64_t x = word ^ (kOnes * '\n');
    const uint64_t zeroBytes = ~(((x & ~kHigh) + ~kHigh) | x | ~kHigh);
    count += static_cast<size_t>(__builtin_popcountll(zeroBytes));
  }
#endif
  for (; i < size; ++i) count += data[i] == '\n';
  return count;
}

}  // namespace vq
