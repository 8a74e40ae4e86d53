// The AVX-512 tile kernels: the portable kernel's arithmetic (see
// fast/exactness.hpp for why it is exact) on eight double lanes, one packed
// block of 8 rows a register.
//
// The step is the AVX2 kernel's five instructions a register (an FMA, the
// rounding to 24 bits by an integer add and an and, the halfway test by a
// shift and a running unsigned minimum, fast/exactness.hpp part 5) on zmm
// registers. Its chains are latency-bound below eight registers, so the
// tile of the dispatch is 64 rows (eight registers, eight independent
// chains); 32 and 8 rows serve the shorter runs. The minimum is looked at
// once per tile; where it found a midpoint, each block of 8 rows is done
// again on its own, and a block that meets one again is done with the test
// after every step, its halfway lanes picked out by an opmask and redone in
// extended precision.
//
// The triangles mask the rows above a step's pivot row with an opmask: the
// multipliers there are not loaded and the FMA leaves those lanes as they
// are, and rounding a lane that already holds a float gives it back
// unchanged and never looks halfway, so no blend is needed.
//
// The functions carry their own target attribute (base/platform.hpp), so
// this file is compiled like every other and only runs where the kernel set
// found AVX-512.
#include "base/platform.hpp"

// Built everywhere, empty where the processor family has no AVX-512.
#if VORTLIN_X86

#include "analysis/fast/kernels/avx512intrinsics.hpp"

#include <bit>
#include <cstdint>
#include <utility>

#include "analysis/fast/kernels/tilekernel.hpp"

namespace vortlindrag::detail::kernels {

namespace {

constexpr std::int32_t lanes = 8;  // doubles a register: one packed block
static_assert(lanes == blockrows);

// The lanes of 16 floats that are zero or in the admitted exponent window.
VORTLIN_AVX512 inline __mmask16 admittedlanes(__m512i bits) {
  const __m512i above =
      _mm512_sub_epi32(_mm512_and_si512(_mm512_srli_epi32(bits, 23), _mm512_set1_epi32(0xFF)),
                       _mm512_set1_epi32(lowestvalueexponent));
  const __mmask16 inwindow =
      _mm512_cmple_epu32_mask(above, _mm512_set1_epi32(highestvalueexponent - lowestvalueexponent));
  const __mmask16 zero =
      _mm512_testn_epi32_mask(bits, _mm512_set1_epi32(static_cast<int>(magnitudemask)));
  return static_cast<__mmask16>(inwindow | zero);
}

// True when every value of the rows is zero or in the admitted window.
template <std::int32_t Rows>
VORTLIN_AVX512 inline bool tileadmitted(const float* x) {
  if constexpr (Rows == blockrows) {
    const __m512i bits = _mm512_maskz_loadu_epi32(0xFF, x);  // the other lanes +0
    return admittedlanes(bits) == 0xFFFF;
  } else {
    __mmask16 good = 0xFFFF;
#pragma GCC unroll 4
    for (std::int32_t q = 0; q < Rows / 16; ++q)
      good = static_cast<__mmask16>(good & admittedlanes(_mm512_loadu_si512(x + 16 * q)));
    return good == 0xFFFF;
  }
}

// True when every value is +0 or in the admitted window, 16 at a time, the
// last few through a mask (the lanes past the end read as +0, which is kept).
VORTLIN_AVX512 bool keptbyzerosteps(const float* x, std::int32_t count) {
  const __m512i lowest = _mm512_set1_epi32(lowestvalueexponent);
  const __m512i width = _mm512_set1_epi32(highestvalueexponent - lowestvalueexponent);
  const __m512i field = _mm512_set1_epi32(0xFF);
  __mmask16 kept = 0xFFFF;
  for (std::int32_t i = 0; i < count; i += 16) {
    const std::int32_t left = count - i;
    const auto present = static_cast<__mmask16>(left >= 16 ? 0xFFFF : (1u << left) - 1);
    const __m512i bits = _mm512_maskz_loadu_epi32(present, x + i);
    const __m512i above =
        _mm512_sub_epi32(_mm512_and_si512(_mm512_srli_epi32(bits, 23), field), lowest);
    const __mmask16 inwindow = _mm512_cmple_epu32_mask(above, width);
    const __mmask16 zero = _mm512_cmpeq_epi32_mask(bits, _mm512_setzero_si512());
    kept = static_cast<__mmask16>(kept & (inwindow | zero));
  }
  return kept == 0xFFFF;
}

// A tile's rows as doubles, one block a register, and back. Every value the
// kernels take is zero or a float of the normal range, so both conversions
// are exact and raise no flag.
template <std::int32_t Registers>
VORTLIN_AVX512 inline void widentile(const float* x, __m512d (&acc)[Registers]) {
#pragma GCC unroll 8
  for (std::int32_t v = 0; v < Registers; ++v)
    acc[v] = _mm512_cvtps_pd(_mm256_loadu_ps(x + lanes * v));
}

template <std::int32_t Registers>
VORTLIN_AVX512 inline void narrowtile(const __m512d (&acc)[Registers], float* x) {
#pragma GCC unroll 8
  for (std::int32_t v = 0; v < Registers; ++v)
    _mm256_storeu_ps(x + lanes * v, _mm512_cvtpd_ps(acc[v]));
}

// The halfway lanes of one block after one step, redone in extended
// precision from the value before it. Values in the kernels' range: the
// conversions are exact.
[[gnu::noinline]] VORTLIN_AVX512 __m512d redohalfway(__m512d before, __m512d rounded,
                                                     __mmask8 marked, const double* m, double s) {
  alignas(64) double from[lanes];
  alignas(64) double to[lanes];
  _mm512_store_pd(from, before);
  _mm512_store_pd(to, rounded);
  for (std::int32_t l = 0; l < lanes; ++l) {
    if (marked & (1u << l))
      to[l] = referencestep(static_cast<float>(from[l]), static_cast<float>(m[l]),
                            static_cast<float>(s));
  }
  return _mm512_load_pd(to);
}

// One block again from its first values, for a block where some step met a
// halfway case: its lanes are tested after every step, and the halfway ones
// redone before the next step.
[[gnu::noinline]] VORTLIN_AVX512 void patchedblock(float* x, const double* packed, StepList steps) {
  __m512d acc = _mm512_cvtps_pd(_mm256_loadu_ps(x));
  const __m512i half = _mm512_set1_epi64(static_cast<long long>(halffloatulp));
  const __m512i keep = _mm512_set1_epi64(static_cast<long long>(floatkeepmask));
  const __m512i below = _mm512_set1_epi64(static_cast<long long>(belowfloatmask));
  for (std::int32_t t = 0; t < steps.count; ++t) {
    const double* m = packed + static_cast<std::size_t>(steps.step[t]) * blockrows;
    const __m512d d = _mm512_fmadd_pd(_mm512_loadu_pd(m), _mm512_set1_pd(steps.s[t]), acc);
    const __m512i bits = _mm512_add_epi64(_mm512_castpd_si512(d), half);
    const __m512d rounded = _mm512_castsi512_pd(_mm512_and_si512(bits, keep));
    const __mmask8 halfway = _mm512_testn_epi64_mask(bits, below);
    acc = halfway == 0 ? rounded : redohalfway(acc, rounded, halfway, m, steps.s[t]);
  }
  _mm256_storeu_ps(x, _mm512_cvtpd_ps(acc));
}

template <std::int32_t Rows>
VORTLIN_AVX512 bool tileupdate(float* x, const double* packed, std::size_t blockstride,
                               StepList steps);

// A tile where some step met a halfway case: each block of 8 rows again on
// its own (rows do not meet), so that only the blocks that met one are done
// with a test after every step. x still holds the tile's first values,
// admitted already.
template <std::int32_t Rows>
[[gnu::noinline]] VORTLIN_AVX512 void redoblocks(float* x, const double* packed,
                                                 std::size_t blockstride, StepList steps) {
  if constexpr (Rows == blockrows) {
    patchedblock(x, packed, steps);
  } else {
    for (std::int32_t q = 0; q < Rows / blockrows; ++q) {
      tileupdate<blockrows>(x + blockrows * q, packed + static_cast<std::size_t>(q) * blockstride,
                            blockstride, steps);
    }
  }
}

// One step of a 64-row tile written out register by register: the five
// instructions per register and nothing else (left to itself, g++ copies
// every accumulator once per step around the destructive FMA). Block b of
// the step's column is at column + b * blockstride: three base addresses,
// each with the stride once and twice.
struct TallRegisters {
  __m512d acc[8];
  __m512i lowest[2];
};

// clang-format off
#define VORTLIN_TALL_REGISTER(a, l, t, at)       \
  "vfmadd231pd " at ", %[s], %[" a "]\n\t"      \
  "vpaddq %[half], %[" a "], %[" t "]\n\t"      \
  "vpandq %[keep], %[" t "], %[" a "]\n\t"      \
  "vpsllq %[shift], %[" t "], %[" t "]\n\t"     \
  "vpminud %[" t "], %[" l "], %[" l "]\n\t"

VORTLIN_AVX512 inline void tallstep(TallRegisters& r, const double* column,
                                    std::size_t blockstride, __m512d s, __m512i half,
                                    __m512i keep) {
  const double* middle = column + 3 * blockstride;
  const double* far = column + 6 * blockstride;
  const std::size_t bytes = blockstride * sizeof(double);
  __m512i t0;
  __m512i t1;
  asm volatile(VORTLIN_TALL_REGISTER("a0", "l0", "t0", "(%[c])")
               VORTLIN_TALL_REGISTER("a1", "l1", "t1", "(%[c],%[b],1)")
               VORTLIN_TALL_REGISTER("a2", "l0", "t0", "(%[c],%[b],2)")
               VORTLIN_TALL_REGISTER("a3", "l1", "t1", "(%[m])")
               VORTLIN_TALL_REGISTER("a4", "l0", "t0", "(%[m],%[b],1)")
               VORTLIN_TALL_REGISTER("a5", "l1", "t1", "(%[m],%[b],2)")
               VORTLIN_TALL_REGISTER("a6", "l0", "t0", "(%[f])")
               VORTLIN_TALL_REGISTER("a7", "l1", "t1", "(%[f],%[b],1)")
               : [a0] "+v"(r.acc[0]), [a1] "+v"(r.acc[1]), [a2] "+v"(r.acc[2]),
                 [a3] "+v"(r.acc[3]), [a4] "+v"(r.acc[4]), [a5] "+v"(r.acc[5]),
                 [a6] "+v"(r.acc[6]), [a7] "+v"(r.acc[7]), [l0] "+v"(r.lowest[0]),
                 [l1] "+v"(r.lowest[1]), [t0] "=&v"(t0), [t1] "=&v"(t1)
               : [s] "v"(s), [half] "v"(half), [keep] "v"(keep), [c] "r"(column),
                 [b] "r"(bytes), [m] "r"(middle), [f] "r"(far), [shift] "i"(midpointshift)
               : "memory");
  // clang-format on
}

#undef VORTLIN_TALL_REGISTER

template <std::int32_t Rows>
VORTLIN_AVX512 bool tileupdate(float* x, const double* packed, std::size_t blockstride,
                               StepList steps) {
  constexpr std::int32_t registers = Rows / lanes;
  if (!tileadmitted<Rows>(x)) return false;

  __m512d acc[registers];
  widentile(x, acc);

  const __m512i half = _mm512_set1_epi64(static_cast<long long>(halffloatulp));
  const __m512i keep = _mm512_set1_epi64(static_cast<long long>(floatkeepmask));
  __m512i lowest[2] = {_mm512_set1_epi32(-1), _mm512_set1_epi32(-1)};

  if constexpr (Rows == tallrows) {
    TallRegisters r;
#pragma GCC unroll 8
    for (std::int32_t v = 0; v < registers; ++v) r.acc[v] = acc[v];
    r.lowest[0] = lowest[0];
    r.lowest[1] = lowest[1];
    for (std::int32_t t = 0; t < steps.count; ++t) {
      tallstep(r, packed + static_cast<std::size_t>(steps.step[t]) * blockrows, blockstride,
               _mm512_set1_pd(steps.s[t]), half, keep);
    }
#pragma GCC unroll 8
    for (std::int32_t v = 0; v < registers; ++v) acc[v] = r.acc[v];
    lowest[0] = r.lowest[0];
    lowest[1] = r.lowest[1];
  } else {
    for (std::int32_t t = 0; t < steps.count; ++t) {
      const __m512d s = _mm512_set1_pd(steps.s[t]);
      const double* column = packed + static_cast<std::size_t>(steps.step[t]) * blockrows;
#pragma GCC unroll 8
      for (std::int32_t v = 0; v < registers; ++v) {
        acc[v] = _mm512_fmadd_pd(
            _mm512_loadu_pd(column + static_cast<std::size_t>(v) * blockstride), s, acc[v]);
        const __m512i bits = _mm512_add_epi64(_mm512_castpd_si512(acc[v]), half);
        acc[v] = _mm512_castsi512_pd(_mm512_and_si512(bits, keep));
        lowest[v & 1] = _mm512_min_epu32(lowest[v & 1], _mm512_slli_epi64(bits, midpointshift));
      }
    }
  }

  // A 64-bit lane of the minimum is zero exactly where some step met a
  // midpoint (fast/exactness.hpp, part 5); with no step it is all ones.
  const __m512i least = _mm512_min_epu32(lowest[0], lowest[1]);
  if (_mm512_cmpeq_epi64_mask(least, _mm512_setzero_si512()) != 0) {
    redoblocks<Rows>(x, packed, blockstride, steps);
    return true;
  }

  narrowtile(acc, x);
  return true;
}

// The triangle of one tile: the rows stay in registers, each step updates
// only the rows below its pivot row (in the pivot row's own register the
// lanes above it are masked off), and s is read back from the rows as the
// earlier steps left it. The steps are unrolled, so that every register
// index and mask is known when compiling.
template <std::int32_t Registers>
struct TriangleTile {
  __m512d acc[Registers];
  __m512i lowest;
};

// Step J of the triangle; false where the kernel declines.
template <std::int32_t J, std::int32_t Registers>
VORTLIN_AVX512 inline bool trianglestep(TriangleTile<Registers>& tile, const double* m,
                                        std::size_t blockstride, const BlockSteps& steps) {
  constexpr std::int32_t pivot = J / lanes;  // the register holding the pivot row
  constexpr std::int32_t lane = J % lanes;
  if (J >= steps.count) return true;
  steps.taken[J] = 0;
  if (!steps.active[J]) return true;
  const __m512d sv = _mm512_permutexvar_pd(_mm512_set1_epi64(lane), tile.acc[pivot]);
  const double s = _mm512_cvtsd_f64(sv);
  if (s == 0.0) return true;
  const float sf = static_cast<float>(s);  // a float value of the kernels' range: exact
  const std::int32_t e = exponentfield(std::bit_cast<std::uint32_t>(sf));
  if (e < steps.lowest[J] || e > steps.highest[J]) return false;
  steps.taken[J] = 1;
  steps.s[J] = sf;

  const __m512i half = _mm512_set1_epi64(static_cast<long long>(halffloatulp));
  const __m512i keep = _mm512_set1_epi64(static_cast<long long>(floatkeepmask));
  const double* step = m + static_cast<std::size_t>(J) * blockrows;
  if constexpr (lane < lanes - 1) {
    // The lanes below the pivot row's; the multipliers above it are not
    // this step's and are not loaded.
    constexpr auto below = static_cast<__mmask8>((0xFFu << (lane + 1)) & 0xFFu);
    __m512d& x = tile.acc[pivot];
    const double* multipliers = step + static_cast<std::size_t>(pivot) * blockstride;
    const __m512d d =
        _mm512_mask3_fmadd_pd(_mm512_maskz_loadu_pd(below, multipliers), sv, x, below);
    const __m512i v = _mm512_add_epi64(_mm512_castpd_si512(d), half);
    x = _mm512_castsi512_pd(_mm512_and_si512(v, keep));
    tile.lowest = _mm512_min_epu32(tile.lowest, _mm512_slli_epi64(v, midpointshift));
  }
#pragma GCC unroll 4
  for (std::int32_t r = pivot + 1; r < Registers; ++r) {
    const __m512d d = _mm512_fmadd_pd(
        _mm512_loadu_pd(step + static_cast<std::size_t>(r) * blockstride), sv, tile.acc[r]);
    const __m512i v = _mm512_add_epi64(_mm512_castpd_si512(d), half);
    tile.acc[r] = _mm512_castsi512_pd(_mm512_and_si512(v, keep));
    tile.lowest = _mm512_min_epu32(tile.lowest, _mm512_slli_epi64(v, midpointshift));
  }
  return true;
}

template <std::int32_t Registers, std::size_t... J>
VORTLIN_AVX512 inline bool trianglesteps(TriangleTile<Registers>& tile, const double* m,
                                         std::size_t blockstride, const BlockSteps& steps,
                                         std::index_sequence<J...>) {
  return (trianglestep<static_cast<std::int32_t>(J), Registers>(tile, m, blockstride, steps) &&
          ...);
}

template <std::int32_t Rows>
VORTLIN_AVX512 bool triangle(float* x, const double* m, std::size_t blockstride, BlockSteps steps) {
  constexpr std::int32_t registers = Rows / lanes;
  if (!tileadmitted<Rows>(x)) return false;
  TriangleTile<registers> tile;
  widentile(x, tile.acc);
  tile.lowest = _mm512_set1_epi32(-1);
  if (!trianglesteps(tile, m, blockstride, steps, std::make_index_sequence<Rows>{})) return false;
  if (_mm512_cmpeq_epi64_mask(tile.lowest, _mm512_setzero_si512()) != 0) return false;
  narrowtile(tile.acc, x);
  return true;
}

// Per block of 8: the hardware widening (exact and flag-free on normal
// values, zeros, infinities and quiet NaN; a block with a subnormal, which
// would raise the denormal flag, goes through packrows), the live flags set
// where a lane is nonzero, and the exponent range reduced across the lanes.
VORTLIN_AVX512 void packblocks(const float* x, std::int32_t blocks, double* to,
                               std::size_t blockstride, char* live, ExponentRange* range) {
  const __m256i magnitude = _mm256_set1_epi32(static_cast<int>(magnitudemask));
  const __m256i field = _mm256_set1_epi32(0xFF);
  const __m256i above = _mm256_set1_epi32(aboveevery);
  const __m256i below = _mm256_set1_epi32(belowevery);
  const __m128i one = _mm_set1_epi8(1);
  for (std::int32_t b = 0; b < blocks; ++b) {
    const float* from = x + static_cast<std::size_t>(b) * blockrows;
    double* into = to + static_cast<std::size_t>(b) * blockstride;
    char* flags = live + static_cast<std::size_t>(b) * blockrows;
    const __m256i bits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    const __mmask8 zero = _mm256_testn_epi32_mask(bits, magnitude);
    const __m256i e = _mm256_and_si256(_mm256_srli_epi32(bits, 23), field);
    const auto subnormal =
        static_cast<__mmask8>(~zero & _mm256_cmpeq_epi32_mask(e, _mm256_setzero_si256()));
    if (subnormal != 0) {
      range[b] = packrows(from, 0, blockrows, into, flags);
      continue;
    }
    _mm512_storeu_pd(into, _mm512_cvtps_pd(_mm256_castsi256_ps(bits)));

    const __m128i nonzero = _mm_maskz_mov_epi8(static_cast<__mmask16>(~zero & 0xFFu), one);
    _mm_storel_epi64(
        reinterpret_cast<__m128i*>(flags),
        _mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(flags)), nonzero));

    const __m256i low = _mm256_mask_blend_epi32(zero, e, above);
    const __m256i high = _mm256_mask_blend_epi32(
        zero, _mm256_mask_blend_epi32(_mm256_cmpeq_epi32_mask(e, field), e, above), below);
    range[b] = {
        static_cast<std::int16_t>(_mm512_mask_reduce_min_epi32(0xFF, _mm512_castsi256_si512(low))),
        static_cast<std::int16_t>(
            _mm512_mask_reduce_max_epi32(0xFF, _mm512_castsi256_si512(high)))};
  }
}

}  // namespace

const TileKernels& avx512tiles() {
  static constexpr TileKernels kernels{
      tileupdate<blockrows>, tileupdate<widerows>, tileupdate<tallrows>, triangle<blockrows>,
      triangle<widerows>,    packblocks,           keptbyzerosteps,      tallrows};
  return kernels;
}

}  // namespace vortlindrag::detail::kernels

#endif  // VORTLIN_X86
