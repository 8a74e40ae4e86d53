// The NaN sum with AVX2, eight terms at a time, all on the bits (see
// nansum.hpp). Groups whose eight a are all zero or normal, as a factor's
// are, only take the keys of the w and look for zero times infinity; the
// others go through every case. The functions carry their own target
// attribute, so this file is compiled like every other.
#include "base/platform.hpp"

// Built everywhere, empty where the processor family has no AVX2.
#if VORTLIN_X86

#include <immintrin.h>

#include <algorithm>

#include "analysis/fast/kernels/nansum.hpp"

namespace vortlindrag::detail::kernels {

namespace {

VORTLIN_AVX2 inline __m256i load(const void* p) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

VORTLIN_AVX2 inline std::uint32_t largest(__m256i keys) {
  alignas(32) std::uint32_t each[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(each), keys);
  return *std::max_element(each, each + 8);
}

}  // namespace

VORTLIN_AVX2 NanSum nansumavx2(std::uint32_t sum, const float* a, const std::uint32_t* wkey,
                               const std::uint32_t* wkind, std::int32_t count) {
  const __m256i magnitude = _mm256_set1_epi32(static_cast<int>(magnitudemask));
  const __m256i leastnormalbits = _mm256_set1_epi32(static_cast<int>(leastnormal));
  const __m256i normalwidth = _mm256_set1_epi32(static_cast<int>(largestfinite - leastnormal));
  const __m256i zero = _mm256_setzero_si256();
  __m256i best = zero;
  __m256i kinds = zero;  // or of the w kinds: a left-out w shows in the top bit
  __m256i invalid = zero;
  std::int32_t i = 0;
  std::uint32_t others = nankey(sum);  // the sum and the groups taken term by term
  bool othersinvalid = false;
  for (; i + 8 <= count; i += 8) {
    const __m256i amagnitude = _mm256_and_si256(load(a + i), magnitude);
    const __m256i above = _mm256_sub_epi32(amagnitude, leastnormalbits);
    const __m256i azero = _mm256_cmpeq_epi32(amagnitude, zero);
    const __m256i anormal = _mm256_cmpeq_epi32(_mm256_min_epu32(above, normalwidth), above);
    if (_mm256_movemask_epi8(_mm256_or_si256(azero, anormal)) != -1) {
      if (!nanterms(a + i, wkey + i, wkind + i, 8, others, othersinvalid)) return {};
      continue;
    }
    const __m256i kind = load(wkind + i);
    kinds = _mm256_or_si256(kinds, kind);
    invalid = _mm256_or_si256(invalid, _mm256_and_si256(azero, kind));
    best = _mm256_max_epu32(best, load(wkey + i));
  }
  if (_mm256_movemask_ps(_mm256_castsi256_ps(kinds)) != 0) return {};
  const bool zerotimesinfinity =
      !_mm256_testz_si256(invalid, _mm256_set1_epi32(static_cast<int>(infinitekind)));
  if (zerotimesinfinity)
    best = _mm256_max_epu32(best, _mm256_set1_epi32(static_cast<int>(nankey(defaultnan))));
  others = std::max(others, largest(best));
  if (!nanterms(a + i, wkey + i, wkind + i, count - i, others, othersinvalid)) return {};
  return {true, bitsofnankey(others), othersinvalid || zerotimesinfinity};
}

}  // namespace vortlindrag::detail::kernels

#endif  // VORTLIN_X86
