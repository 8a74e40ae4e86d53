// The batched solve with AVX2 and FMA: the portable kernel's arithmetic
// (batchportable.cpp) on two registers of four lanes per row. The window and
// halfway tests of a step's updates are gathered in an unsigned minimum and
// maximum per register and looked at once, at the end of the step
// (fast/exactness.hpp, part 7). The functions carry their own target attribute, so this file is
// compiled like every other and only runs where the kernel set found AVX2
// and FMA.
#include "base/platform.hpp"

// Built everywhere, empty where the processor family has no AVX2.
#if VORTLIN_X86

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "analysis/fast/kernels/batchkernel.hpp"

namespace vortlindrag::detail::kernels {

namespace {

static_assert(batchlanes == 8, "two registers of four doubles a row");

struct Constants {
  __m256i half;
  __m256i keep;
  __m256i offset;
  __m256d sign;
};

// What a step's updates have shown, for one register of four lanes, on
// z = (v << 3) - batchoffset: the least low halves and the greatest high
// halves (fast/exactness.hpp, part 7).
struct Checks {
  __m256i least;
  __m256i most;
};

VORTLIN_AVX2 inline Checks nochecks() { return {_mm256_set1_epi32(-1), _mm256_setzero_si256()}; }

// An update's d rounded to the float nearest it, on its bits, and tested.
VORTLIN_AVX2 inline __m256d rounded(__m256d d, Checks& checks, const Constants& c) {
  const __m256i v = _mm256_add_epi64(_mm256_castpd_si256(d), c.half);
  const __m256i z = _mm256_sub_epi64(_mm256_slli_epi64(v, zshift), c.offset);
  checks.least = _mm256_min_epu32(checks.least, z);
  checks.most = _mm256_max_epu32(checks.most, z);
  return _mm256_castsi256_pd(_mm256_and_si256(v, c.keep));
}

// The four lanes (bits 0..3) that met a midpoint.
VORTLIN_AVX2 inline std::uint32_t midpointlanes(const Checks& checks) {
  const __m256i halfway = _mm256_cmpeq_epi32(checks.least, _mm256_setzero_si256());
  // The even halves' verdict moved up into the odd ones, whose sign is looked at.
  return static_cast<std::uint32_t>(
      _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_slli_epi64(halfway, 32))));
}

// The four lanes (bits 0..3) with a result outside the window.
VORTLIN_AVX2 inline std::uint32_t outsidelanes(const Checks& checks) {
  const __m256i inside = _mm256_set1_epi32(static_cast<int>(batchwindowhigh - 1));
  const __m256i within = _mm256_cmpeq_epi32(_mm256_min_epu32(checks.most, inside), checks.most);
  return static_cast<std::uint32_t>(
      _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_xor_si256(within, _mm256_set1_epi32(-1)))));
}

// The four lanes (bits 0..3) whose checks failed.
VORTLIN_AVX2 inline std::uint32_t failedlanes(const Checks& checks) {
  return midpointlanes(checks) | outsidelanes(checks);
}

// A quotient rounded like an update, tested on its whole field: the lanes
// (bits 0..3) that failed go to failed.
VORTLIN_AVX2 inline __m256d roundedquotient(__m256d d, std::uint32_t& failed, const Constants& c) {
  const __m256i v = _mm256_add_epi64(_mm256_castpd_si256(d), c.half);
  const __m256i r = _mm256_and_si256(v, c.keep);
  const __m256i field = _mm256_srli_epi64(_mm256_slli_epi64(r, 1), doublesignificandbits + 1);
  const __m256i above = _mm256_cmpgt_epi64(
      field, _mm256_set1_epi64x(static_cast<long long>(doublefieldof(batchleastfield)) - 1));
  const __m256i below = _mm256_cmpgt_epi64(
      _mm256_set1_epi64x(static_cast<long long>(doublefieldof(batchgreatestfield)) + 1), field);
  const __m256i zero = _mm256_cmpeq_epi64(field, _mm256_setzero_si256());
  const __m256i kept = _mm256_or_si256(_mm256_and_si256(above, below), zero);
  const __m256i halfway = _mm256_cmpeq_epi64(
      _mm256_and_si256(v, _mm256_set1_epi64x(static_cast<long long>(belowfloatmask))),
      _mm256_setzero_si256());
  failed |= static_cast<std::uint32_t>(
      _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_or_si256(halfway, _mm256_xor_si256(kept, _mm256_set1_epi32(-1))))));
  return _mm256_castsi256_pd(r);
}

VORTLIN_AVX2 inline void update(double* row, __m256d m, __m256d t0, __m256d t1, Checks& low,
                                Checks& high, const Constants& c) {
  const __m256d x0 = _mm256_loadu_pd(row);
  const __m256d x1 = _mm256_loadu_pd(row + 4);
  _mm256_storeu_pd(row, rounded(_mm256_fmadd_pd(m, t0, x0), low, c));
  _mm256_storeu_pd(row + 4, rounded(_mm256_fmadd_pd(m, t1, x1), high, c));
}

// The rows first .. last-1 with the multipliers of column at them.
VORTLIN_AVX2 inline void updaterows(double* b, const float* column, std::int32_t first,
                                    std::int32_t last, __m256d t0, __m256d t1, Checks& low,
                                    Checks& high, const Constants& c) {
  for (std::int32_t i = first; i < last; ++i) {
    const __m256d m = _mm256_set1_pd(static_cast<double>(column[i]));
    update(b + static_cast<std::size_t>(i) * batchlanes, m, t0, t1, low, high, c);
  }
}

// The step's failed lanes leave the set and are made zero.
VORTLIN_AVX2 inline void dropfailed(double* b, std::int32_t n, Checks& low, Checks& high,
                                    std::uint32_t failed, std::uint32_t& live) {
  failed |= failedlanes(low) | (failedlanes(high) << 4);
  low = nochecks();
  high = nochecks();
  if (failed == 0) return;
  live &= ~failed;
  zerolanes(b, n, live);
}

}  // namespace

VORTLIN_AVX2 std::uint32_t batchsubstituteavx2(const float* a, std::int32_t n,
                                               const std::int32_t* ipvt, double* b,
                                               std::uint32_t live) {
  Constants c;
  c.half = _mm256_set1_epi64x(static_cast<long long>(halffloatulp));
  c.keep = _mm256_set1_epi64x(static_cast<long long>(floatkeepmask));
  c.offset = _mm256_set1_epi64x(static_cast<long long>(batchoffset));
  c.sign = _mm256_set1_pd(-0.0);
  Checks low = nochecks();
  Checks high = nochecks();
  const auto columnof = [a, n](std::int32_t k) {
    return a + static_cast<std::size_t>(k) * static_cast<std::size_t>(n);
  };
  for (std::int32_t k = 0; k < n - 1; ++k) {
    double* pivot = b + static_cast<std::size_t>(k) * batchlanes;
    double* other = b + static_cast<std::size_t>(ipvt[k] - 1) * batchlanes;
    const __m256d t0 = _mm256_loadu_pd(other);
    const __m256d t1 = _mm256_loadu_pd(other + 4);
    _mm256_storeu_pd(other, _mm256_loadu_pd(pivot));
    _mm256_storeu_pd(other + 4, _mm256_loadu_pd(pivot + 4));
    _mm256_storeu_pd(pivot, t0);
    _mm256_storeu_pd(pivot + 4, t1);
    updaterows(b, columnof(k), k + 1, n, t0, t1, low, high, c);
    dropfailed(b, n, low, high, 0, live);
    if (live == 0) return 0;
  }
  for (std::int32_t k = n - 1; k >= 0; --k) {
    const float* column = columnof(k);
    const __m256d diagonal = _mm256_set1_pd(static_cast<double>(column[k]));
    double* row = b + static_cast<std::size_t>(k) * batchlanes;
    std::uint32_t quotientfailed = 0;
    std::uint32_t upperfailed = 0;
    const __m256d q0 = roundedquotient(_mm256_div_pd(_mm256_loadu_pd(row), diagonal), quotientfailed, c);
    const __m256d q1 = roundedquotient(_mm256_div_pd(_mm256_loadu_pd(row + 4), diagonal), upperfailed, c);
    _mm256_storeu_pd(row, q0);
    _mm256_storeu_pd(row + 4, q1);
    updaterows(b, column, 0, k, _mm256_xor_pd(q0, c.sign), _mm256_xor_pd(q1, c.sign), low, high,
               c);
    dropfailed(b, n, low, high, quotientfailed | (upperfailed << 4), live);
    if (live == 0) return 0;
  }
  return live;
}

namespace {

// The first `count` (0..4) of four lanes, as a mask of doubles and of floats.
struct Tail {
  __m256i doubles;
  __m128i floats;
};

VORTLIN_AVX2 inline Tail tailof(std::int32_t count) {
  const __m128i floats = _mm_cmpgt_epi32(_mm_set1_epi32(count), _mm_setr_epi32(0, 1, 2, 3));
  return {_mm256_cvtepi32_epi64(floats), floats};
}

// The lanes (bits 0..3) of four updates whose doubles d were midpoints.
VORTLIN_AVX2 inline std::uint32_t midpointsof(__m256d d, const Constants& c) {
  const __m256i v = _mm256_add_epi64(_mm256_castpd_si256(d), c.half);
  const __m256i below = _mm256_and_si256(v, _mm256_set1_epi64x(static_cast<long long>(belowfloatmask)));
  return static_cast<std::uint32_t>(_mm256_movemask_pd(
      _mm256_castsi256_pd(_mm256_cmpeq_epi64(below, _mm256_setzero_si256()))));
}

// The updates of four rows at b whose doubles were midpoints, made again by
// the reference's code from x, the rows' values before; false when one of
// them leaves the window.
VORTLIN_AVX2 bool redomidpoints(double* b, __m256d x, const float* column, float t,
                                std::uint32_t lanes) {
  alignas(32) double before[4];
  _mm256_store_pd(before, x);
  bool inside = true;
  for (std::int32_t l = 0; l < 4; ++l) {
    if (!(lanes & (1u << l))) continue;
    float value = narrow(before[l]);
    addmultiple(&value, column + l, 1, t);
    inside &= batchadmits(value);
    b[l] = widen(value);
  }
  return inside;
}

// Rows first .. last-1 of b take the update with the multipliers of column
// at them, four at a time, the last few through a mask (the lanes past the
// end hold zeros, whose update is zero and passes). With Redo, midpoints are
// made again as they come; false when one of those leaves the window.
template <bool Redo>
VORTLIN_AVX2 inline bool updateone(double* b, const float* column, std::int32_t first,
                                   std::int32_t last, double t, Checks& checks,
                                   const Constants& c) {
  const __m256d tt = _mm256_set1_pd(t);
  std::int32_t i = first;
  bool inside = true;
  for (; i + 4 <= last; i += 4) {
    const __m256d m = _mm256_cvtps_pd(_mm_loadu_ps(column + i));
    const __m256d x = _mm256_loadu_pd(b + i);
    const __m256d d = _mm256_fmadd_pd(m, tt, x);
    _mm256_storeu_pd(b + i, rounded(d, checks, c));
    if constexpr (Redo) {
      if (const std::uint32_t lanes = midpointsof(d, c))
        inside &= redomidpoints(b + i, x, column + i, narrow(t), lanes);
    }
  }
  if (i == last) return inside;
  const Tail tail = tailof(last - i);
  const __m256d m = _mm256_cvtps_pd(_mm_maskload_ps(column + i, tail.floats));
  const __m256d x = _mm256_maskload_pd(b + i, tail.doubles);
  const __m256d d = _mm256_fmadd_pd(m, tt, x);
  _mm256_maskstore_pd(b + i, tail.doubles, rounded(d, checks, c));
  if constexpr (Redo) {
    if (const std::uint32_t lanes = midpointsof(d, c))
      inside &= redomidpoints(b + i, x, column + i, narrow(t), lanes);
  }
  return inside;
}

template <bool Redo>
VORTLIN_AVX2 SingleOutcome substituteone(const float* a, std::int32_t n, const std::int32_t* ipvt,
                                         double* b) {
  Constants c;
  c.half = _mm256_set1_epi64x(static_cast<long long>(halffloatulp));
  c.keep = _mm256_set1_epi64x(static_cast<long long>(floatkeepmask));
  c.offset = _mm256_set1_epi64x(static_cast<long long>(batchoffset));
  c.sign = _mm256_set1_pd(-0.0);
  const auto columnof = [a, n](std::int32_t k) {
    return a + static_cast<std::size_t>(k) * static_cast<std::size_t>(n);
  };
  OneLoading one;  // the quotients, and what the steps met
  one.redo = Redo;
  // What a step's checks showed; true when the step ends the path.
  const auto ended = [&](const Checks& checks) {
    if (!Redo) one.midpoint |= midpointlanes(checks) != 0;
    one.outside |= outsidelanes(checks) != 0;
    return one.ended();
  };
  for (std::int32_t k = 0; k < n - 1; ++k) {
    double* other = b + (ipvt[k] - 1);
    const double t = *other;
    *other = b[k];
    b[k] = t;
    Checks checks = nochecks();
    one.outside |= !updateone<Redo>(b, columnof(k), k + 1, n, t, checks, c);
    if (ended(checks)) break;
  }
  for (std::int32_t k = n - 1; k >= 0 && !one.ended(); --k) {
    const float* column = columnof(k);
    one.divide(b[k], column[k]);
    Checks checks = nochecks();
    one.outside |= !updateone<Redo>(b, column, 0, k, -b[k], checks, c);
    if (ended(checks)) break;
  }
  return one.outcome();
}

}  // namespace

VORTLIN_AVX2 SingleOutcome singlesubstituteavx2(const float* a, std::int32_t n,
                                                const std::int32_t* ipvt, double* b,
                                                bool redomidpoints) {
  return redomidpoints ? substituteone<true>(a, n, ipvt, b) : substituteone<false>(a, n, ipvt, b);
}

}  // namespace vortlindrag::detail::kernels

#endif  // VORTLIN_X86
