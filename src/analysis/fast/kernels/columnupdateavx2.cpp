// The solve's column updates with AVX2 and FMA: the portable kernel's
// arithmetic (columnupdate.hpp) on eight elements at a time, two registers of
// four doubles, through one column or through the up to eight columns of a
// tile. The lanes are sorted on their bits before any floating-point
// instruction sees them; a group of eight with a lane that neither shortcut
// takes, or with a halfway d, goes whole to the reference (from a tile, step
// by step). The functions carry their own target attribute, so this file is
// compiled like every other and only runs where the kernel set found AVX2
// and FMA.
#include "base/platform.hpp"

// Built everywhere, empty where the processor family has no AVX2.
#if VORTLIN_X86

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstdint>

#include "analysis/fast/kernels/columnupdate.hpp"
#include "analysis/referencesteps.hpp"

namespace vortlindrag::detail::kernels {

namespace {

constexpr std::int32_t grouprows = 8;

// A window of exponent fields [least, greatest] as bounds on magnitudes,
// tested with one subtraction and one unsigned minimum.
struct FieldWindow {
  __m256i least;
  __m256i width;
};

VORTLIN_AVX2 inline FieldWindow windowof(std::uint32_t least, std::uint32_t greatest) {
  return {_mm256_set1_epi32(static_cast<int>(least << 23)),
          _mm256_set1_epi32(static_cast<int>(((greatest - least + 1) << 23) - 1))};
}

VORTLIN_AVX2 inline __m256i within(__m256i magnitude, const FieldWindow& window) {
  const __m256i above = _mm256_sub_epi32(magnitude, window.least);
  return _mm256_cmpeq_epi32(_mm256_min_epu32(above, window.width), above);
}

VORTLIN_AVX2 inline __m256i iszero(__m256i magnitude) {
  return _mm256_cmpeq_epi32(magnitude, _mm256_setzero_si256());
}

VORTLIN_AVX2 inline bool everylane(__m256i mask) { return _mm256_movemask_epi8(mask) == -1; }

// What every group of one column uses, made once per column.
struct Constants {
  __m256i magnitude;
  __m256i nanbelow;  // the largest magnitude that is not a quiet NaN
  FieldWindow normal;
  FieldWindow value;    // the admitted b
  FieldWindow product;  // the a whose product with t is exact
  __m256d t;
  __m256i tbits;
  __m256i below;  // the 29 bits below a float's last place, in a double
  __m256i half;
};

VORTLIN_AVX2 inline Constants constantsof(float t, const Multiplier& m) {
  Constants c;
  c.magnitude = _mm256_set1_epi32(static_cast<int>(magnitudemask));
  c.nanbelow = _mm256_set1_epi32(static_cast<int>(quietnanleast - 1));
  c.normal = windowof(1, greatestfinitefield);
  c.value = windowof(lowestvalueexponent, highestvalueexponent);
  c.product = windowof(m.leastfield, m.greatestfield);
  // A finite t is zero or normal: its conversion is exact and flag-free.
  c.t = _mm256_set1_pd(m.kind == MultiplierKind::finite ? static_cast<double>(t) : 0.0);
  c.tbits = _mm256_set1_epi32(static_cast<int>(bitsof(t)));
  c.below = _mm256_set1_epi64x(static_cast<long long>(belowfloatmask));
  c.half = _mm256_set1_epi64x(static_cast<long long>(halffloatulp));
  return c;
}

VORTLIN_AVX2 inline __m256i zeroornormal(__m256i magnitude, const Constants& c) {
  return _mm256_or_si256(iszero(magnitude), within(magnitude, c.normal));
}

VORTLIN_AVX2 inline __m256i isquietnan(__m256i magnitude, const Constants& c) {
  return _mm256_cmpgt_epi32(magnitude, c.nanbelow);
}

// Eight elements with a finite t; false (nothing stored) where the group
// goes to the reference.
VORTLIN_AVX2 inline bool finitegroup(float* b, const float* a, const Constants& c) {
  const __m256i bbits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
  const __m256i abits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
  const __m256i bmagnitude = _mm256_and_si256(bbits, c.magnitude);
  const __m256i amagnitude = _mm256_and_si256(abits, c.magnitude);
  const __m256i fast =
      _mm256_and_si256(_mm256_or_si256(iszero(bmagnitude), within(bmagnitude, c.value)),
                       _mm256_or_si256(iszero(amagnitude), within(amagnitude, c.product)));
  __m256i keep = _mm256_setzero_si256();
  __m256 bvalues = _mm256_castsi256_ps(bbits);
  __m256 avalues = _mm256_castsi256_ps(abits);
  if (!everylane(fast)) {
    // Quiet-NaN b are kept; they, like the rest, enter the arithmetic as zeros.
    keep = _mm256_and_si256(isquietnan(bmagnitude, c), zeroornormal(amagnitude, c));
    if (!everylane(_mm256_or_si256(keep, fast))) return false;
    bvalues = _mm256_castsi256_ps(_mm256_and_si256(bbits, fast));
    avalues = _mm256_castsi256_ps(_mm256_and_si256(abits, fast));
  }
  const __m256d low = _mm256_fmadd_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(avalues)), c.t,
                                      _mm256_cvtps_pd(_mm256_castps256_ps128(bvalues)));
  const __m256d high = _mm256_fmadd_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(avalues, 1)), c.t,
                                       _mm256_cvtps_pd(_mm256_extractf128_ps(bvalues, 1)));
  const __m256i halfway = _mm256_or_si256(
      _mm256_cmpeq_epi64(_mm256_and_si256(_mm256_castpd_si256(low), c.below), c.half),
      _mm256_cmpeq_epi64(_mm256_and_si256(_mm256_castpd_si256(high), c.below), c.half));
  if (!_mm256_testz_si256(halfway, halfway)) return false;

  // Not halfway: the hardware rounding to nearest gives the float nearest d.
  const __m256 sums = _mm256_set_m128(_mm256_cvtpd_ps(high), _mm256_cvtpd_ps(low));
  _mm256_storeu_ps(b,
                   _mm256_blendv_ps(sums, _mm256_castsi256_ps(bbits), _mm256_castsi256_ps(keep)));
  return true;
}

// The order in which two quiet NaNs win (winningnan) as an unsigned key:
// twice the magnitude, plus one for a positive sign.
VORTLIN_AVX2 inline __m256i nankey(__m256i bits, __m256i magnitude) {
  const __m256i positive = _mm256_andnot_si256(_mm256_srli_epi32(bits, 31), _mm256_set1_epi32(1));
  return _mm256_or_si256(_mm256_slli_epi32(magnitude, 1), positive);
}

// --- Tiles: eight rows through up to eight steps in registers ---------------------
//
// The rows stay in doubles from step to step, each rounded to a float value
// on its bits after every step (the tile kernels' rounding, kernels/avx2.cpp):
// with every value admitted and every product in its step's window, the
// values stay on the grid and below the bound of fast/exactness.hpp, part 2,
// and a step that met a halfway d makes the tile
// decline. So does a value or a multiplier outside the windows, before any
// floating-point instruction sees it; a declined tile goes step by step.

struct TileConstants {
  __m256i magnitude;
  FieldWindow value;
  FieldWindow product[tilesteps];
  __m256d t[tilesteps];
  __m256i half;
  __m256i keep;
  __m256i mark;
};

VORTLIN_AVX2 bool finitetile(float* b, const float* a, std::ptrdiff_t stride, std::int32_t steps,
                             const TileConstants& c) {
  const __m256i bbits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
  const __m256i bmagnitude = _mm256_and_si256(bbits, c.magnitude);
  if (!everylane(_mm256_or_si256(iszero(bmagnitude), within(bmagnitude, c.value)))) return false;
  __m256d low = _mm256_cvtps_pd(_mm256_castps256_ps128(_mm256_castsi256_ps(bbits)));
  __m256d high = _mm256_cvtps_pd(_mm256_extractf128_ps(_mm256_castsi256_ps(bbits), 1));
  __m256i lowest = _mm256_set1_epi32(-1);
  for (std::int32_t s = 0; s < steps; ++s) {
    const __m256i abits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + s * stride));
    const __m256i amagnitude = _mm256_and_si256(abits, c.magnitude);
    if (!everylane(_mm256_or_si256(iszero(amagnitude), within(amagnitude, c.product[s]))))
      return false;
    const __m256d dlow = _mm256_fmadd_pd(
        _mm256_cvtps_pd(_mm256_castps256_ps128(_mm256_castsi256_ps(abits))), c.t[s], low);
    const __m256d dhigh = _mm256_fmadd_pd(
        _mm256_cvtps_pd(_mm256_extractf128_ps(_mm256_castsi256_ps(abits), 1)), c.t[s], high);
    const __m256i vlow = _mm256_add_epi64(_mm256_castpd_si256(dlow), c.half);
    const __m256i vhigh = _mm256_add_epi64(_mm256_castpd_si256(dhigh), c.half);
    low = _mm256_castsi256_pd(_mm256_and_si256(vlow, c.keep));
    high = _mm256_castsi256_pd(_mm256_and_si256(vhigh, c.keep));
    lowest = _mm256_min_epu32(
        lowest, _mm256_min_epu32(_mm256_or_si256(vlow, c.mark), _mm256_or_si256(vhigh, c.mark)));
  }
  const __m256i halfway =
      _mm256_cmpeq_epi32(lowest, _mm256_set1_epi32(static_cast<int>(midpointlow)));
  if (_mm256_movemask_epi8(halfway) != 0) return false;
  // Each double holds a float value of the normal range: the conversion is exact.
  _mm256_storeu_ps(b, _mm256_set_m128(_mm256_cvtpd_ps(high), _mm256_cvtpd_ps(low)));
  return true;
}

// Every step with a quiet-NaN t: a value ends as the winner among itself
// (where it is a NaN) and every t, the same for every lane.
VORTLIN_AVX2 bool nantile(float* b, const float* a, std::ptrdiff_t stride, std::int32_t steps,
                          const Constants& c) {
  const __m256i bbits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
  const __m256i bmagnitude = _mm256_and_si256(bbits, c.magnitude);
  const __m256i bnan = isquietnan(bmagnitude, c);
  __m256i usable = _mm256_or_si256(bnan, zeroornormal(bmagnitude, c));
  for (std::int32_t s = 0; s < steps; ++s) {
    const __m256i abits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + s * stride));
    usable = _mm256_and_si256(usable, zeroornormal(_mm256_and_si256(abits, c.magnitude), c));
  }
  if (!everylane(usable)) return false;
  const __m256i bkey = nankey(bbits, bmagnitude);
  const __m256i tkey = nankey(c.tbits, _mm256_and_si256(c.tbits, c.magnitude));
  const __m256i bwins =
      _mm256_and_si256(bnan, _mm256_cmpeq_epi32(_mm256_max_epu32(bkey, tkey), bkey));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(b), _mm256_blendv_epi8(c.tbits, bbits, bwins));
  return true;
}

VORTLIN_AVX2 void stepbystep(float* b, const float* a, std::ptrdiff_t stride, std::int32_t count,
                             const float* t, std::int32_t steps) {
  for (std::int32_t s = 0; s < steps; ++s) columnupdateavx2(b, a + s * stride, count, t[s]);
}

enum class TileKind { finite, quietnan, mixed };

TileKind tilekind(const Multiplier* m, std::int32_t steps) {
  bool finite = true;
  bool nan = true;
  for (std::int32_t s = 0; s < steps; ++s) {
    finite = finite && m[s].kind == MultiplierKind::finite;
    nan = nan && m[s].kind == MultiplierKind::quietnan;
  }
  return finite ? TileKind::finite : nan ? TileKind::quietnan : TileKind::mixed;
}

// The groups of eight rows of a tile whose steps all have a finite t.
VORTLIN_AVX2 void finitetiles(float* b, const float* a, std::ptrdiff_t stride, std::int32_t groups,
                              const float* t, std::int32_t steps, const Multiplier* m) {
  TileConstants c;
  c.magnitude = _mm256_set1_epi32(static_cast<int>(magnitudemask));
  c.value = windowof(lowestvalueexponent, highestvalueexponent);
  for (std::int32_t s = 0; s < steps; ++s) {
    c.product[s] = windowof(m[s].leastfield, m[s].greatestfield);
    c.t[s] = _mm256_set1_pd(static_cast<double>(t[s]));  // zero or normal: exact, flag-free
  }
  c.half = _mm256_set1_epi64x(static_cast<long long>(halffloatulp));
  c.keep = _mm256_set1_epi64x(static_cast<long long>(floatkeepmask));
  c.mark = _mm256_set1_epi64x(static_cast<long long>(midpointmark));
  for (std::int32_t i = 0; i < groups; i += grouprows) {
    if (!finitetile(b + i, a + i, stride, steps, c))
      stepbystep(b + i, a + i, stride, grouprows, t, steps);
  }
}

// The groups of eight rows of a tile whose steps all have a quiet-NaN t.
VORTLIN_AVX2 void nantiles(float* b, const float* a, std::ptrdiff_t stride, std::int32_t groups,
                           const float* t, std::int32_t steps, const Multiplier* m) {
  std::uint32_t winner = bitsof(t[0]);
  for (std::int32_t s = 1; s < steps; ++s) winner = winningnan(winner, bitsof(t[s]));
  const Constants c = constantsof(std::bit_cast<float>(winner), m[0]);
  for (std::int32_t i = 0; i < groups; i += grouprows) {
    if (!nantile(b + i, a + i, stride, steps, c))
      stepbystep(b + i, a + i, stride, grouprows, t, steps);
  }
}

// --- A column at a time ------------------------------------------------------------

template <MultiplierKind Kind>
VORTLIN_AVX2 inline bool group(float* b, const float* a, const Constants& c) {
  if constexpr (Kind == MultiplierKind::finite) {
    return finitegroup(b, a, c);
  } else {
    return nantile(b, a, 0, 1, c);  // one step
  }
}

template <MultiplierKind Kind>
VORTLIN_AVX2 void update(float* b, const float* a, std::int32_t count, float t,
                         const Constants& c) {
  std::int32_t i = 0;
  for (; i + grouprows <= count; i += grouprows) {
    if (!group<Kind>(b + i, a + i, c)) addmultiple(b + i, a + i, grouprows, t);
  }
  if (i == count) return;
  // The last few elements, padded with zeros, which every lane takes.
  const std::int32_t rows = count - i;
  float bpadded[grouprows] = {};
  float apadded[grouprows] = {};
  std::copy(b + i, b + count, bpadded);
  std::copy(a + i, a + count, apadded);
  if (group<Kind>(bpadded, apadded, c)) {
    std::copy(bpadded, bpadded + rows, b + i);
  } else {
    addmultiple(b + i, a + i, rows, t);
  }
}

}  // namespace

VORTLIN_AVX2 void columnupdateavx2(float* b, const float* a, std::int32_t count, float t) {
  const Multiplier m = multiplierof(t);
  switch (m.kind) {
    case MultiplierKind::finite:
      update<MultiplierKind::finite>(b, a, count, t, constantsof(t, m));
      return;
    case MultiplierKind::quietnan:
      update<MultiplierKind::quietnan>(b, a, count, t, constantsof(t, m));
      return;
    case MultiplierKind::other:
      break;
  }
  addmultiple(b, a, count, t);
}

VORTLIN_AVX2 void solvetileavx2(float* b, const float* a, std::ptrdiff_t stride, std::int32_t count,
                                const float* t, std::int32_t steps) {
  Multiplier m[tilesteps];
  for (std::int32_t s = 0; s < steps; ++s) m[s] = multiplierof(t[s]);
  const TileKind kind = tilekind(m, steps);
  const std::int32_t groups = kind == TileKind::mixed ? 0 : count / grouprows * grouprows;
  if (kind == TileKind::finite) finitetiles(b, a, stride, groups, t, steps, m);
  if (kind == TileKind::quietnan) nantiles(b, a, stride, groups, t, steps, m);
  if (groups < count) stepbystep(b + groups, a + groups, stride, count - groups, t, steps);
}

}  // namespace vortlindrag::detail::kernels

#endif  // VORTLIN_X86
