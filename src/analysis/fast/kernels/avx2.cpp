// The AVX2+FMA tile kernel: the portable kernel's arithmetic (see
// fast/exactness.hpp for why it is exact) on four double lanes per register.
//
// Per step and register of four rows: one FMA, then the rounding to 24 bits
// on the bits (an integer add of half a float unit, an and that clears the
// bits below it), and the halfway test folded into a running unsigned
// minimum of the dropped bits shifted to the top (fast/exactness.hpp, part
// 5): five instructions, the shift on a pipe that the FMA and the integer
// add leave free. The minimum is looked at once per
// tile; where it found a midpoint, each block of 8 rows is done again, and a
// block that meets one again is done with a test after every step.
//
// The rows of the tile stay in registers for all the steps of the list; the
// functions carry their own target attribute, so this file is compiled like
// every other and only runs where the kernel set found AVX2 and FMA.
#include "base/platform.hpp"

// Built everywhere, empty where the processor family has no AVX2.
#if VORTLIN_X86

#include <immintrin.h>

#include <bit>
#include <cstdint>
#include <utility>

#include "analysis/fast/kernels/tilekernel.hpp"

namespace vortlindrag::detail::kernels {

namespace {

// True when every value of the rows is zero or in the admitted exponent window.
template <std::int32_t Rows>
VORTLIN_AVX2 inline bool tileadmitted(const float* x) {
  const __m256i magnitude = _mm256_set1_epi32(static_cast<int>(magnitudemask));
  const __m256i exponentmask = _mm256_set1_epi32(0xFF);
  const __m256i lowest = _mm256_set1_epi32(lowestvalueexponent);
  const __m256i width = _mm256_set1_epi32(highestvalueexponent - lowestvalueexponent);
  __m256i good = _mm256_set1_epi32(-1);
#pragma GCC unroll 4
  for (std::int32_t q = 0; q < Rows / 8; ++q) {
    const __m256i bits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + 8 * q));
    const __m256i above =
        _mm256_sub_epi32(_mm256_and_si256(_mm256_srli_epi32(bits, 23), exponentmask), lowest);
    const __m256i inwindow = _mm256_cmpeq_epi32(_mm256_min_epu32(above, width), above);
    const __m256i zero =
        _mm256_cmpeq_epi32(_mm256_and_si256(bits, magnitude), _mm256_setzero_si256());
    good = _mm256_and_si256(good, _mm256_or_si256(inwindow, zero));
  }
  return _mm256_movemask_epi8(good) == -1;
}

// True when every value is +0 or in the admitted window, 8 at a time.
VORTLIN_AVX2 bool keptbyzerosteps(const float* x, std::int32_t count) {
  const __m256i exponentmask = _mm256_set1_epi32(0xFF);
  const __m256i lowest = _mm256_set1_epi32(lowestvalueexponent);
  const __m256i width = _mm256_set1_epi32(highestvalueexponent - lowestvalueexponent);
  __m256i kept = _mm256_set1_epi32(-1);
  std::int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i bits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i));
    const __m256i above =
        _mm256_sub_epi32(_mm256_and_si256(_mm256_srli_epi32(bits, 23), exponentmask), lowest);
    const __m256i inwindow = _mm256_cmpeq_epi32(_mm256_min_epu32(above, width), above);
    const __m256i zero = _mm256_cmpeq_epi32(bits, _mm256_setzero_si256());
    kept = _mm256_and_si256(kept, _mm256_or_si256(inwindow, zero));
  }
  return keptbyzerostepsinline(x + i, count - i) && _mm256_movemask_epi8(kept) == -1;
}

// A tile's rows as doubles, four to a register, and back. Every value the
// kernels take is zero or a float of the normal range, so both conversions
// are exact and raise no flag.
template <std::int32_t Registers>
VORTLIN_AVX2 inline void widentile(const float* x, __m256d (&acc)[Registers]) {
#pragma GCC unroll 8
  for (std::int32_t v = 0; v < Registers; ++v) acc[v] = _mm256_cvtps_pd(_mm_loadu_ps(x + 4 * v));
}

template <std::int32_t Registers>
VORTLIN_AVX2 inline void narrowtile(const __m256d (&acc)[Registers], float* x) {
#pragma GCC unroll 8
  for (std::int32_t v = 0; v < Registers; ++v) _mm_storeu_ps(x + 4 * v, _mm256_cvtpd_ps(acc[v]));
}

// The four multipliers of register v in a step's column of the packed
// blocks: blockrows rows a block, two registers a block.
VORTLIN_AVX2 inline const double* registermultipliers(const double* column, std::int32_t v,
                                                      std::size_t blockstride) {
  return column + static_cast<std::size_t>(v / 2) * blockstride +
         static_cast<std::size_t>(v % 2) * 4;
}

// The halfway lanes of one register after one step, redone in extended
// precision from the value before it. Values in the kernels' range: the
// conversions are exact.
[[gnu::noinline]] VORTLIN_AVX2 __m256d redohalfway(__m256d before, __m256d rounded, int marked,
                                                   const double* m, double s) {
  alignas(32) double from[4];
  alignas(32) double to[4];
  _mm256_store_pd(from, before);
  _mm256_store_pd(to, rounded);
  for (std::int32_t l = 0; l < 4; ++l) {
    if (marked & (1 << l))
      to[l] = referencestep(static_cast<float>(from[l]), static_cast<float>(m[l]),
                            static_cast<float>(s));
  }
  return _mm256_load_pd(to);
}

// The tile again from its first values, for a tile where some step met a
// halfway case: every register is tested after every step, and its halfway
// lanes are redone before the next step.
template <std::int32_t Rows>
[[gnu::noinline]] VORTLIN_AVX2 void patchedtileupdate(float* x, const double* packed,
                                                      std::size_t blockstride, StepList steps) {
  constexpr std::int32_t lanes = 4;
  constexpr std::int32_t registers = Rows / lanes;
  __m256d acc[registers];
  widentile(x, acc);
  const __m256i half = _mm256_set1_epi64x(static_cast<long long>(halffloatulp));
  const __m256i keep = _mm256_set1_epi64x(static_cast<long long>(floatkeepmask));
  const __m256i below = _mm256_set1_epi64x(static_cast<long long>(belowfloatmask));
  for (std::int32_t t = 0; t < steps.count; ++t) {
    const __m256d s = _mm256_broadcast_sd(steps.s + t);
    const double* column = packed + static_cast<std::size_t>(steps.step[t]) * blockrows;
#pragma GCC unroll 8
    for (std::int32_t v = 0; v < registers; ++v) {
      const double* m = registermultipliers(column, v, blockstride);
      const __m256d d = _mm256_fmadd_pd(_mm256_loadu_pd(m), s, acc[v]);
      const __m256i bits = _mm256_add_epi64(_mm256_castpd_si256(d), half);
      const __m256d rounded = _mm256_castsi256_pd(_mm256_and_si256(bits, keep));
      const __m256i halfway =
          _mm256_cmpeq_epi64(_mm256_and_si256(bits, below), _mm256_setzero_si256());
      const int marked = _mm256_movemask_pd(_mm256_castsi256_pd(halfway));
      acc[v] = marked == 0 ? rounded : redohalfway(acc[v], rounded, marked, m, steps.s[t]);
    }
  }
  narrowtile(acc, x);
}

template <std::int32_t Rows>
VORTLIN_AVX2 bool tileupdate(float* x, const double* packed, std::size_t blockstride,
                             StepList steps);

// A tile of several blocks where some step met a halfway case: each block
// of 8 rows again on its own (rows do not meet), so that only the blocks
// that met one are done with a test after every step. x still holds the
// tile's first values, admitted already.
template <std::int32_t Rows>
[[gnu::noinline]] VORTLIN_AVX2 void redoblocks(float* x, const double* packed,
                                               std::size_t blockstride, StepList steps) {
  if constexpr (Rows == blockrows) {
    patchedtileupdate<blockrows>(x, packed, blockstride, steps);
  } else {
    for (std::int32_t q = 0; q < Rows / blockrows; ++q) {
      tileupdate<blockrows>(x + blockrows * q, packed + static_cast<std::size_t>(q) * blockstride,
                            blockstride, steps);
    }
  }
}

// One step of a 32-row tile written out register by register: the five
// instructions per register of the loop below and nothing else. g++ copies
// every accumulator once per step around the destructive FMA, and the
// copies take the vector pipes that bound this loop.
struct WideRegisters {
  __m256d acc[8];
  __m256i lowest[2];
};

// clang-format off
#define VORTLIN_WIDE_REGISTER(a, l, t, at)       \
  "vfmadd231pd " at ", %[s], %[" a "]\n\t"      \
  "vpaddq %[half], %[" a "], %[" t "]\n\t"      \
  "vpand %[keep], %[" t "], %[" a "]\n\t"       \
  "vpsllq %[shift], %[" t "], %[" t "]\n\t"     \
  "vpminud %[" t "], %[" l "], %[" l "]\n\t"

VORTLIN_AVX2 inline void widestep(WideRegisters& r, const double* column, std::size_t blockstride,
                                  __m256d s, __m256i half, __m256i keep) {
  const double* far = column + 3 * blockstride;
  const std::size_t bytes = blockstride * sizeof(double);
  __m256i t0;
  __m256i t1;
  asm volatile(VORTLIN_WIDE_REGISTER("a0", "l0", "t0", "(%[c])")
               VORTLIN_WIDE_REGISTER("a1", "l1", "t1", "32(%[c])")
               VORTLIN_WIDE_REGISTER("a2", "l0", "t0", "(%[c],%[b],1)")
               VORTLIN_WIDE_REGISTER("a3", "l1", "t1", "32(%[c],%[b],1)")
               VORTLIN_WIDE_REGISTER("a4", "l0", "t0", "(%[c],%[b],2)")
               VORTLIN_WIDE_REGISTER("a5", "l1", "t1", "32(%[c],%[b],2)")
               VORTLIN_WIDE_REGISTER("a6", "l0", "t0", "(%[f])")
               VORTLIN_WIDE_REGISTER("a7", "l1", "t1", "32(%[f])")
               : [a0] "+x"(r.acc[0]), [a1] "+x"(r.acc[1]), [a2] "+x"(r.acc[2]),
                 [a3] "+x"(r.acc[3]), [a4] "+x"(r.acc[4]), [a5] "+x"(r.acc[5]),
                 [a6] "+x"(r.acc[6]), [a7] "+x"(r.acc[7]), [l0] "+x"(r.lowest[0]),
                 [l1] "+x"(r.lowest[1]), [t0] "=&x"(t0), [t1] "=&x"(t1)
               : [s] "x"(s), [half] "x"(half), [keep] "x"(keep), [c] "r"(column),
                 [b] "r"(bytes), [f] "r"(far), [shift] "i"(midpointshift)
               : "memory");
  // clang-format on
}

#undef VORTLIN_WIDE_REGISTER

template <std::int32_t Rows>
VORTLIN_AVX2 bool tileupdate(float* x, const double* packed, std::size_t blockstride,
                             StepList steps) {
  constexpr std::int32_t lanes = 4;
  constexpr std::int32_t registers = Rows / lanes;
  if (!tileadmitted<Rows>(x)) return false;

  __m256d acc[registers];
  widentile(x, acc);

  const __m256i half = _mm256_set1_epi64x(static_cast<long long>(halffloatulp));
  const __m256i keep = _mm256_set1_epi64x(static_cast<long long>(floatkeepmask));
  __m256i lowest[2] = {_mm256_set1_epi32(-1), _mm256_set1_epi32(-1)};

  if constexpr (Rows == widerows) {
    WideRegisters r;
#pragma GCC unroll 8
    for (std::int32_t v = 0; v < registers; ++v) r.acc[v] = acc[v];
    r.lowest[0] = lowest[0];
    r.lowest[1] = lowest[1];
    for (std::int32_t t = 0; t < steps.count; ++t) {
      widestep(r, packed + static_cast<std::size_t>(steps.step[t]) * blockrows, blockstride,
               _mm256_broadcast_sd(steps.s + t), half, keep);
    }
#pragma GCC unroll 8
    for (std::int32_t v = 0; v < registers; ++v) acc[v] = r.acc[v];
    lowest[0] = r.lowest[0];
    lowest[1] = r.lowest[1];
  } else {
    for (std::int32_t t = 0; t < steps.count; ++t) {
      const __m256d s = _mm256_broadcast_sd(steps.s + t);
      const double* column = packed + static_cast<std::size_t>(steps.step[t]) * blockrows;
#pragma GCC unroll 8
      for (std::int32_t v = 0; v < registers; ++v) {
        acc[v] = _mm256_fmadd_pd(_mm256_loadu_pd(registermultipliers(column, v, blockstride)), s,
                                 acc[v]);
        const __m256i bits = _mm256_add_epi64(_mm256_castpd_si256(acc[v]), half);
        acc[v] = _mm256_castsi256_pd(_mm256_and_si256(bits, keep));
        lowest[v & 1] = _mm256_min_epu32(lowest[v & 1], _mm256_slli_epi64(bits, midpointshift));
      }
    }
  }

  // A lane of the minimum is zero exactly where some step met a midpoint
  // (fast/exactness.hpp, part 5); with no step it is all ones.
  const __m256i least = _mm256_min_epu32(lowest[0], lowest[1]);
  const __m256i halfway = _mm256_cmpeq_epi64(least, _mm256_setzero_si256());
  if (_mm256_movemask_epi8(halfway) != 0) {
    redoblocks<Rows>(x, packed, blockstride, steps);
    return true;
  }

  narrowtile(acc, x);
  return true;
}

// The triangle of one tile: the rows stay in registers, each step updates
// only the rows below its pivot row (in the pivot row's own register the rows
// above keep their value through a blend, and their lanes are kept out of the
// halfway test), and s is read back from the rows as the earlier steps left
// it. The steps are unrolled, so that every register index and blend mask is
// known when compiling.
template <std::int32_t Registers>
struct TriangleTile {
  __m256d acc[Registers];
  __m256i lowest;
};

// Step J of the triangle; false where the kernel declines.
template <std::int32_t J, std::int32_t Registers>
VORTLIN_AVX2 inline bool trianglestep(TriangleTile<Registers>& tile, const double* m,
                                      std::size_t blockstride, const BlockSteps& steps) {
  constexpr std::int32_t lanes = 4;
  constexpr std::int32_t pivot = J / lanes;  // the register holding the pivot row
  constexpr std::int32_t lane = J % lanes;
  if (J >= steps.count) return true;
  steps.taken[J] = 0;
  if (!steps.active[J]) return true;
  const __m256d sv = _mm256_permute4x64_pd(tile.acc[pivot], lane * 0x55);
  const double s = _mm256_cvtsd_f64(sv);
  if (s == 0.0) return true;
  const float sf = static_cast<float>(s);  // a float value of the kernels' range: exact
  const std::int32_t e = exponentfield(std::bit_cast<std::uint32_t>(sf));
  if (e < steps.lowest[J] || e > steps.highest[J]) return false;
  steps.taken[J] = 1;
  steps.s[J] = sf;

  const __m256i half = _mm256_set1_epi64x(static_cast<long long>(halffloatulp));
  const __m256i keep = _mm256_set1_epi64x(static_cast<long long>(floatkeepmask));
  const __m256i mark = _mm256_set1_epi64x(static_cast<long long>(midpointmark));
  const double* step = m + static_cast<std::size_t>(J) * blockrows;
  if constexpr (lane < lanes - 1) {
    // Lanes above the pivot row's: the multipliers there are not this step's.
    constexpr int blend = (0xF << (lane + 1)) & 0xF;
    constexpr int blend32 = (0xFF << (2 * lane + 2)) & 0xFF;
    const __m256i below = _mm256_set_epi64x(-1, lane < 2 ? -1 : 0, lane < 1 ? -1 : 0, 0);
    __m256d& x = tile.acc[pivot];
    const __m256d d = _mm256_fmadd_pd(
        _mm256_maskload_pd(registermultipliers(step, pivot, blockstride), below), sv, x);
    const __m256i v = _mm256_add_epi64(_mm256_castpd_si256(d), half);
    x = _mm256_blend_pd(x, _mm256_castsi256_pd(_mm256_and_si256(v, keep)), blend);
    const __m256i flag =
        _mm256_blend_epi32(_mm256_set1_epi32(-1), _mm256_or_si256(v, mark), blend32);
    tile.lowest = _mm256_min_epu32(tile.lowest, flag);
  }
#pragma GCC unroll 8
  for (std::int32_t r = pivot + 1; r < Registers; ++r) {
    const __m256d d = _mm256_fmadd_pd(_mm256_loadu_pd(registermultipliers(step, r, blockstride)),
                                      sv, tile.acc[r]);
    const __m256i v = _mm256_add_epi64(_mm256_castpd_si256(d), half);
    tile.acc[r] = _mm256_castsi256_pd(_mm256_and_si256(v, keep));
    tile.lowest = _mm256_min_epu32(tile.lowest, _mm256_or_si256(v, mark));
  }
  return true;
}

template <std::int32_t Registers, std::size_t... J>
VORTLIN_AVX2 inline bool trianglesteps(TriangleTile<Registers>& tile, const double* m,
                                       std::size_t blockstride, const BlockSteps& steps,
                                       std::index_sequence<J...>) {
  return (trianglestep<static_cast<std::int32_t>(J), Registers>(tile, m, blockstride, steps) &&
          ...);
}

template <std::int32_t Rows>
VORTLIN_AVX2 bool triangle(float* x, const double* m, std::size_t blockstride, BlockSteps steps) {
  constexpr std::int32_t lanes = 4;
  constexpr std::int32_t registers = Rows / lanes;
  if (!tileadmitted<Rows>(x)) return false;
  TriangleTile<registers> tile;
  widentile(x, tile.acc);
  tile.lowest = _mm256_set1_epi32(-1);
  if (!trianglesteps(tile, m, blockstride, steps, std::make_index_sequence<Rows>{})) return false;
  const __m256i halfway =
      _mm256_cmpeq_epi32(tile.lowest, _mm256_set1_epi32(static_cast<int>(midpointlow)));
  if (_mm256_movemask_epi8(halfway) != 0) return false;
  narrowtile(tile.acc, x);
  return true;
}

// Per block of 8: the hardware widening (exact and flag-free on normal
// values, zeros, infinities and quiet NaN; a block with a subnormal, which
// would raise the denormal flag, goes through packrows), the live flags
// narrowed to bytes, and the exponent range reduced across the lanes.
VORTLIN_AVX2 void packblocks(const float* x, std::int32_t blocks, double* to,
                             std::size_t blockstride, char* live, ExponentRange* range) {
  const __m256i magnitude = _mm256_set1_epi32(static_cast<int>(magnitudemask));
  const __m256i field = _mm256_set1_epi32(0xFF);
  const __m256i above = _mm256_set1_epi32(aboveevery);
  const __m256i below = _mm256_set1_epi32(belowevery);
  const __m256i zeroes = _mm256_setzero_si256();
  for (std::int32_t b = 0; b < blocks; ++b) {
    const float* from = x + static_cast<std::size_t>(b) * blockrows;
    double* into = to + static_cast<std::size_t>(b) * blockstride;
    char* flags = live + static_cast<std::size_t>(b) * blockrows;
    const __m256i bits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    const __m256i zero = _mm256_cmpeq_epi32(_mm256_and_si256(bits, magnitude), zeroes);
    const __m256i e = _mm256_and_si256(_mm256_srli_epi32(bits, 23), field);
    const __m256i subnormal = _mm256_andnot_si256(zero, _mm256_cmpeq_epi32(e, zeroes));
    if (_mm256_movemask_epi8(subnormal) != 0) {
      range[b] = packrows(from, 0, blockrows, into, flags);
      continue;
    }
    _mm256_storeu_pd(into, _mm256_cvtps_pd(_mm_loadu_ps(from)));
    _mm256_storeu_pd(into + 4, _mm256_cvtps_pd(_mm_loadu_ps(from + 4)));

    // Nonzero lanes as bytes of 1, or-ed into the flags.
    const __m256i nonzero = _mm256_andnot_si256(zero, _mm256_set1_epi32(1));
    const __m128i words =
        _mm_packs_epi32(_mm256_castsi256_si128(nonzero), _mm256_extracti128_si256(nonzero, 1));
    const __m128i bytes = _mm_packs_epi16(words, words);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(flags),
                     _mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(flags)), bytes));

    const __m256i low = _mm256_blendv_epi8(e, above, zero);
    const __m256i high =
        _mm256_blendv_epi8(_mm256_blendv_epi8(e, above, _mm256_cmpeq_epi32(e, field)), below, zero);
    __m128i least = _mm_min_epi32(_mm256_castsi256_si128(low), _mm256_extracti128_si256(low, 1));
    __m128i greatest =
        _mm_max_epi32(_mm256_castsi256_si128(high), _mm256_extracti128_si256(high, 1));
    least = _mm_min_epi32(least, _mm_shuffle_epi32(least, 0x4E));
    greatest = _mm_max_epi32(greatest, _mm_shuffle_epi32(greatest, 0x4E));
    least = _mm_min_epi32(least, _mm_shuffle_epi32(least, 0xB1));
    greatest = _mm_max_epi32(greatest, _mm_shuffle_epi32(greatest, 0xB1));
    range[b] = {static_cast<std::int16_t>(_mm_cvtsi128_si32(least)),
                static_cast<std::int16_t>(_mm_cvtsi128_si32(greatest))};
  }
}

// 64 rows as two tiles of 32, admitted together so that a tile declined is
// left untouched.
VORTLIN_AVX2 bool tallupdate(float* x, const double* packed, std::size_t blockstride,
                             StepList steps) {
  if (!tileadmitted<tallrows>(x)) return false;
  const double* lower = packed + static_cast<std::size_t>(widerows / blockrows) * blockstride;
  return tileupdate<widerows>(x, packed, blockstride, steps) &&
         tileupdate<widerows>(x + widerows, lower, blockstride, steps);
}

}  // namespace

const TileKernels& avx2tiles() {
  static constexpr TileKernels kernels{
      tileupdate<blockrows>, tileupdate<widerows>, tallupdate,      triangle<blockrows>,
      triangle<widerows>,    packblocks,           keptbyzerosteps, widerows};
  return kernels;
}

}  // namespace vortlindrag::detail::kernels

#endif  // VORTLIN_X86
