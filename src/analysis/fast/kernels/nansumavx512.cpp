// The NaN sum with AVX-512, sixteen terms at a time, all on the bits (see
// nansum.hpp), as the AVX2 kernel makes it: groups whose sixteen a are all
// zero or normal, as a factor's are, only take the keys of the w and look for
// zero times infinity; the others go through every case. The last few terms
// are read through a mask: the lanes past the end read a zero a, a zero key
// and no kind, which changes nothing. The functions carry their own target
// attribute (base/platform.hpp), so this file is compiled like every other.
#include "base/platform.hpp"

// Built everywhere, empty where the processor family has no AVX-512.
#if VORTLIN_X86

#include "analysis/fast/kernels/avx512intrinsics.hpp"

#include <algorithm>

#include "analysis/fast/kernels/nansum.hpp"

namespace vortlindrag::detail::kernels {

VORTLIN_AVX512 NanSum nansumavx512(std::uint32_t sum, const float* a, const std::uint32_t* wkey,
                                   const std::uint32_t* wkind, std::int32_t count) {
  const __m512i magnitude = _mm512_set1_epi32(static_cast<int>(magnitudemask));
  const __m512i leastnormalbits = _mm512_set1_epi32(static_cast<int>(leastnormal));
  const __m512i normalwidth = _mm512_set1_epi32(static_cast<int>(largestfinite - leastnormal));
  __m512i best = _mm512_setzero_si512();
  __m512i kinds = _mm512_setzero_si512();  // or of the w kinds: a left-out w sets the top bit
  __m512i invalid = _mm512_setzero_si512();
  std::uint32_t others = nankey(sum);  // the sum and the groups taken term by term
  bool othersinvalid = false;
  for (std::int32_t i = 0; i < count; i += 16) {
    const std::int32_t left = count - i;
    const auto present = static_cast<__mmask16>(left >= 16 ? 0xFFFF : (1u << left) - 1);
    const __m512i amagnitude =
        _mm512_and_si512(_mm512_maskz_loadu_epi32(present, a + i), magnitude);
    const __mmask16 azero = _mm512_testn_epi32_mask(amagnitude, amagnitude);
    const __mmask16 anormal =
        _mm512_cmple_epu32_mask(_mm512_sub_epi32(amagnitude, leastnormalbits), normalwidth);
    if (static_cast<__mmask16>(azero | anormal) != 0xFFFF) {
      if (!nanterms(a + i, wkey + i, wkind + i, std::min(left, 16), others, othersinvalid))
        return {};
      continue;
    }
    const __m512i kind = _mm512_maskz_loadu_epi32(present, wkind + i);
    kinds = _mm512_or_si512(kinds, kind);
    invalid = _mm512_mask_or_epi32(invalid, azero, invalid, kind);
    best = _mm512_max_epu32(best, _mm512_maskz_loadu_epi32(present, wkey + i));
  }
  if (_mm512_test_epi32_mask(kinds, _mm512_set1_epi32(static_cast<int>(leftoutkind))) != 0)
    return {};
  const bool zerotimesinfinity =
      _mm512_test_epi32_mask(invalid, _mm512_set1_epi32(static_cast<int>(infinitekind))) != 0;
  std::uint32_t largest = _mm512_reduce_max_epu32(best);
  if (zerotimesinfinity) largest = std::max(largest, nankey(defaultnan));
  return {true, bitsofnankey(std::max(others, largest)), othersinvalid || zerotimesinfinity};
}

}  // namespace vortlindrag::detail::kernels

#endif  // VORTLIN_X86
