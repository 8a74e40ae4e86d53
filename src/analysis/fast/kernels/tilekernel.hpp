// Internal: the tile kernels of the fast elimination (their entries in the
// kernel set, analysis/fast/kernelset.hpp).
//
// A tile is 8, 32 or 64 consecutive rows of one column. The kernel applies a list
// of elimination steps to it, in the listed (increasing) order:
//   x(i) <- float(x(i) + m(i, k) * s(k))
// with each element rounded to float after every step, exactly as the
// reference elimination does it. The multipliers come packed as doubles in
// blocks of 8 rows: block b, step k, row r of the block is at
// packed[b * blockstride + k * 8 + r].
//
// A kernel may decline: it returns false, without touching x, when a value of
// the tile lies outside the range where its arithmetic is proven exact (see
// fast/exactness.hpp for the argument). The caller then redoes the tile element by
// element, in extended precision where the double path is not exact. A step
// that meets a halfway case is redone by the kernel itself in extended
// precision for the rows that met it. The caller guarantees the
// preconditions on the multipliers and pivot-row values (fast/tiles.cpp);
// the kernel checks the tile's own values.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "analysis/fast/exactness.hpp"
#include "analysis/fast/kernels/floatbits.hpp"
#include "analysis/referencesteps.hpp"

namespace vortlindrag::detail::kernels {

inline constexpr std::int32_t blockrows = 8;
inline constexpr std::int32_t widerows = 32;
inline constexpr std::int32_t tallrows = 64;

// The steps that touch one column in one panel: panel-relative step numbers
// (increasing) and the pivot-row values s, already widened to double.
struct StepList {
  const std::int32_t* step;
  const double* s;
  std::int32_t count;
};

using TileUpdate = bool (*)(float* x, const double* packed, std::size_t blockstride,
                            StepList steps);

// The triangle of one tile of 8 or 32 rows through the panel's steps whose
// pivot rows are the tile's own: step j (of count, at most the tile's rows)
// has its pivot row at row j of the tile, takes s = x(j) as the earlier steps
// left it, and updates rows j+1 .. end. A step with active[j] zero is skipped,
// as is one whose s is zero; the others are reported in taken[j] and s[j].
// The kernel declines (false, x untouched) when a value is outside the
// kernels' range, when an s has an exponent field outside
// [lowest[j], highest[j]] (the caller's bounds for exact products with the
// step's multipliers) or at a halfway case. m points at the tile's first
// block's multipliers of step 0 (step j at m + 8 j, the next block at
// m + blockstride).
struct BlockSteps {
  std::int32_t count;
  const unsigned char* active;
  const std::int32_t* lowest;
  const std::int32_t* highest;
  unsigned char* taken;
  float* s;
};
using TriangleUpdate = bool (*)(float* x, const double* m, std::size_t blockstride,
                                BlockSteps steps);

// The least and greatest exponent fields of a set of multipliers, zeros left
// out; a subnormal counts as below every field (least = belowevery) and a NaN
// or an infinity as above every field (greatest = aboveevery). The empty set
// has least aboveevery and greatest belowevery (fast/exactness.hpp).
struct ExponentRange {
  std::int16_t least = aboveevery;
  std::int16_t greatest = belowevery;
  bool empty() const { return greatest == belowevery; }
};

// One step's multipliers for `blocks` whole blocks of 8 rows: block b's
// 8 floats at x + 8 b go as doubles to to + b * blockstride, exactly and
// without a flag; live[8 b + r] is set where the value is nonzero, and
// range[b] receives the block's exponent range.
using BlockPack = void (*)(const float* x, std::int32_t blocks, double* to, std::size_t blockstride,
                           char* live, ExponentRange* range);

// True when x + (+-0)*s = x, exactly and without a flag, for each of the
// count values, whatever the finite normal s: each is +0 or in the kernels'
// range (not -0, which +0 turns into +0, nor NaN, infinite or subnormal).
// Rows whose multipliers are all zero are passed over where this holds.
using ZeroStepCheck = bool (*)(const float* x, std::int32_t count);

struct TileKernels {
  TileUpdate rows8;   // 8 rows: one packed block
  TileUpdate rows32;  // 32 rows: four consecutive packed blocks
  TileUpdate rows64;  // 64 rows: eight consecutive packed blocks
  TriangleUpdate triangle8;
  TriangleUpdate triangle32;
  BlockPack packblocks;
  ZeroStepCheck keptbyzerosteps;
  // The most rows the dispatch gives one call of a set's tile updates
  // (widerows or tallrows): the tile whose step keeps the set's registers
  // busiest.
  std::int32_t tallest;
};

// The multipliers of rows first .. last-1 (of one block) into to[first ..],
// as BlockPack does for one block: the portable packing, and the AVX2
// kernel's for a block holding a subnormal.
ExponentRange packrows(const float* x, std::int32_t first, std::int32_t last, double* to,
                       char* live);

// A tile value in the window of fast/exactness.hpp (zeros are always
// admitted).
inline bool admitted(std::uint32_t bits) {
  const auto e = static_cast<std::uint32_t>(exponentfield(bits));
  const bool zero = (bits & magnitudemask) == 0;
  const bool inwindow = e - static_cast<std::uint32_t>(lowestvalueexponent) <=
                        static_cast<std::uint32_t>(highestvalueexponent - lowestvalueexponent);
  return zero | inwindow;
}

// One value of ZeroStepCheck.
inline bool keptbyzerostep(std::uint32_t bits) { return admitted(bits) && bits != negativezero; }

// ZeroStepCheck one value at a time, branch-free so that the compiler may
// take several at once: the portable check, and the inline one for short runs.
inline bool keptbyzerostepsinline(const float* x, std::int32_t count) {
  bool kept = true;
  for (std::int32_t i = 0; i < count; ++i)
    kept &= keptbyzerostep(std::bit_cast<std::uint32_t>(x[i]));
  return kept;
}

// Portable C++: the reference kernel, used where the processor lacks
// AVX2 and FMA.
const TileKernels& portabletiles();
// AVX2 and FMA on four double lanes; only to be called where the processor
// has both.
const TileKernels& avx2tiles();
// AVX-512 on eight double lanes, one packed block a register; only to be
// called where the processor has it (kernelset.hpp: processorhasavx512).
const TileKernels& avx512tiles();

}  // namespace vortlindrag::detail::kernels
