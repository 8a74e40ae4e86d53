// The batched solve with AVX-512: the portable kernel's arithmetic
// (batchportable.cpp) on one register of eight lanes per row, the AVX2
// kernel's tests on it (fast/exactness.hpp, part 7): the window and halfway
// tests of a step's updates gathered in an unsigned minimum and maximum and
// looked at once, at the end of the step, their verdicts read as opmasks.
// The functions carry their own target attribute (base/platform.hpp), so
// this file is compiled like every other and only runs where the kernel set
// found AVX-512.
#include "base/platform.hpp"

// Built everywhere, empty where the processor family has no AVX-512.
#if VORTLIN_X86

#include "analysis/fast/kernels/avx512intrinsics.hpp"

#include <cstddef>
#include <cstdint>

#include "analysis/fast/kernels/batchkernel.hpp"

namespace vortlindrag::detail::kernels {

namespace {

static_assert(batchlanes == 8, "one register of eight doubles a row");

struct Constants {
  __m512i half;
  __m512i keep;
  __m512i offset;
};

// What a step's updates have shown, on z = (v << 3) - batchoffset: the least
// low halves and the greatest high halves (fast/exactness.hpp, part 7).
struct Checks {
  __m512i least;
  __m512i most;
};

VORTLIN_AVX512 inline Checks nochecks() { return {_mm512_set1_epi32(-1), _mm512_setzero_si512()}; }

// An update's d rounded to the float nearest it, on its bits, and tested.
VORTLIN_AVX512 inline __m512d rounded(__m512d d, Checks& checks, const Constants& c) {
  const __m512i v = _mm512_add_epi64(_mm512_castpd_si512(d), c.half);
  const __m512i z = _mm512_sub_epi64(_mm512_slli_epi64(v, zshift), c.offset);
  checks.least = _mm512_min_epu32(checks.least, z);
  checks.most = _mm512_max_epu32(checks.most, z);
  return _mm512_castsi512_pd(_mm512_and_si512(v, c.keep));
}

// The lanes that met a midpoint (a low half of zero) or have a result
// outside the window (a high half from batchwindowhigh up).
VORTLIN_AVX512 inline std::uint32_t failedlanes(const Checks& checks) {
  const __mmask8 midpoint =
      _mm512_cmpeq_epi64_mask(_mm512_slli_epi64(checks.least, 32), _mm512_setzero_si512());
  const __mmask8 outside = _mm512_cmpge_epu64_mask(_mm512_srli_epi64(checks.most, 32),
                                                   _mm512_set1_epi64(batchwindowhigh));
  return static_cast<std::uint32_t>(midpoint | outside);
}

// A quotient rounded like an update, tested on its whole field: the lanes
// that failed go to failed.
VORTLIN_AVX512 inline __m512d roundedquotient(__m512d d, std::uint32_t& failed,
                                              const Constants& c) {
  const __m512i v = _mm512_add_epi64(_mm512_castpd_si512(d), c.half);
  const __m512i r = _mm512_and_si512(v, c.keep);
  const __m512i field = _mm512_srli_epi64(_mm512_slli_epi64(r, 1), doublesignificandbits + 1);
  const __mmask8 inwindow =
      _mm512_cmpge_epu64_mask(field, _mm512_set1_epi64(doublefieldof(batchleastfield))) &
      _mm512_cmple_epu64_mask(field, _mm512_set1_epi64(doublefieldof(batchgreatestfield)));
  const __mmask8 zero = _mm512_testn_epi64_mask(field, field);
  const __mmask8 halfway =
      _mm512_testn_epi64_mask(v, _mm512_set1_epi64(static_cast<long long>(belowfloatmask)));
  failed |= static_cast<std::uint32_t>(halfway | static_cast<__mmask8>(~(inwindow | zero)));
  return _mm512_castsi512_pd(r);
}

// The rows first .. last-1 with the multipliers of column at them.
VORTLIN_AVX512 inline void updaterows(double* b, const float* column, std::int32_t first,
                                      std::int32_t last, __m512d t, Checks& checks,
                                      const Constants& c) {
  for (std::int32_t i = first; i < last; ++i) {
    double* row = b + static_cast<std::size_t>(i) * batchlanes;
    const __m512d m = _mm512_set1_pd(static_cast<double>(column[i]));
    _mm512_storeu_pd(row, rounded(_mm512_fmadd_pd(m, t, _mm512_loadu_pd(row)), checks, c));
  }
}

// The step's failed lanes leave the set and are made zero.
VORTLIN_AVX512 inline void dropfailed(double* b, std::int32_t n, Checks& checks,
                                      std::uint32_t failed, std::uint32_t& live) {
  failed |= failedlanes(checks);
  checks = nochecks();
  if (failed == 0) return;
  live &= ~failed;
  zerolanes(b, n, live);
}

}  // namespace

VORTLIN_AVX512 std::uint32_t batchsubstituteavx512(const float* a, std::int32_t n,
                                                   const std::int32_t* ipvt, double* b,
                                                   std::uint32_t live) {
  Constants c;
  c.half = _mm512_set1_epi64(static_cast<long long>(halffloatulp));
  c.keep = _mm512_set1_epi64(static_cast<long long>(floatkeepmask));
  c.offset = _mm512_set1_epi64(static_cast<long long>(batchoffset));
  const __m512d sign = _mm512_set1_pd(-0.0);
  Checks checks = nochecks();
  const auto columnof = [a, n](std::int32_t k) {
    return a + static_cast<std::size_t>(k) * static_cast<std::size_t>(n);
  };
  for (std::int32_t k = 0; k < n - 1; ++k) {
    double* pivot = b + static_cast<std::size_t>(k) * batchlanes;
    double* other = b + static_cast<std::size_t>(ipvt[k] - 1) * batchlanes;
    const __m512d t = _mm512_loadu_pd(other);
    _mm512_storeu_pd(other, _mm512_loadu_pd(pivot));
    _mm512_storeu_pd(pivot, t);
    updaterows(b, columnof(k), k + 1, n, t, checks, c);
    dropfailed(b, n, checks, 0, live);
    if (live == 0) return 0;
  }
  for (std::int32_t k = n - 1; k >= 0; --k) {
    const float* column = columnof(k);
    const __m512d diagonal = _mm512_set1_pd(static_cast<double>(column[k]));
    double* row = b + static_cast<std::size_t>(k) * batchlanes;
    std::uint32_t quotientfailed = 0;
    const __m512d q =
        roundedquotient(_mm512_div_pd(_mm512_loadu_pd(row), diagonal), quotientfailed, c);
    _mm512_storeu_pd(row, q);
    updaterows(b, column, 0, k, _mm512_xor_pd(q, sign), checks, c);
    dropfailed(b, n, checks, quotientfailed, live);
    if (live == 0) return 0;
  }
  return live;
}

}  // namespace vortlindrag::detail::kernels

#endif  // VORTLIN_X86
