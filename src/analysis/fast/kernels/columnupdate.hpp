// Internal: the column updates of the solve, b(i) <- float(b(i) + a(i) * t)
// for i = 0 .. count-1, one column at a time or several in turn (a tile).
//
// Each element is the reference's: b + a*t in extended precision, rounded
// once (addmultiple in lu.hpp). A kernel gives the same bits and raises the
// same floating-point flags (inexact aside) for every input. Where the
// elements are finite it forms d = b + a*t in double and rounds d to float;
// that is exact unless d is halfway between two floats or the values leave
// the windows of fast/exactness.hpp, whose argument holds here for one step
// as for the few steps of a tile. Not-a-number lanes are followed on their
// bits (fast/exactness.hpp, part 4). Groups
// with anything else go to addmultiple itself, the very code the reference
// runs, so signalling NaNs, infinities and subnormals meet the same
// instructions there.
#pragma once

#include <algorithm>
#include <cstdint>

#include "analysis/fast/kernels/floatbits.hpp"
#include "analysis/fast/kernels/tilekernel.hpp"

namespace vortlindrag::detail::kernels {

using ColumnUpdate = void (*)(float* b, const float* a, std::int32_t count, float t);

// Several columns in turn: b(i) <- float(b(i) + a_s(i) * t(s)) for
// s = 0 .. steps-1 (at most tilesteps), i = 0 .. count-1, the multipliers of
// step s at a + s * stride. Each element receives the steps in order, each
// rounded to float, exactly as from the column update step after step.
inline constexpr std::int32_t tilesteps = 8;
using SolveTileUpdate = void (*)(float* b, const float* a, std::ptrdiff_t stride,
                                 std::int32_t count, const float* t, std::int32_t steps);

struct SolveKernels {
  ColumnUpdate column;
  SolveTileUpdate tile;
};

// Portable C++, element by element, step after step.
void columnupdateportable(float* b, const float* a, std::int32_t count, float t);
void solvetileportable(float* b, const float* a, std::ptrdiff_t stride, std::int32_t count,
                       const float* t, std::int32_t steps);
// AVX2 and FMA, eight elements at a time, kept in registers through all the
// steps of a tile; only where the processor has both.
void columnupdateavx2(float* b, const float* a, std::int32_t count, float t);
void solvetileavx2(float* b, const float* a, std::ptrdiff_t stride, std::int32_t count,
                   const float* t, std::int32_t steps);

// --- What t allows -----------------------------------------------------------

enum class MultiplierKind { finite, quietnan, other };

// The kind of t and, for a finite t, the exponent fields of the nonzero
// multipliers a whose product with t is exact on the double path: fields
// adding to leastproductexponents .. greatestproductexponents
// (fast/exactness.hpp), and any normal a when t is zero.
struct Multiplier {
  MultiplierKind kind = MultiplierKind::other;
  std::uint32_t leastfield = 1;
  std::uint32_t greatestfield = greatestfinitefield;
};

inline Multiplier multiplierof(float t) {
  const std::uint32_t bits = bitsof(t);
  const std::int32_t field = exponentfield(bits);
  Multiplier m;
  if ((bits & magnitudemask) == 0) {
    m.kind = MultiplierKind::finite;
  } else if (normalfinite(field)) {
    m.kind = MultiplierKind::finite;
    m.leastfield = static_cast<std::uint32_t>(std::max(1, leastproductexponents - field));
    m.greatestfield =
        static_cast<std::uint32_t>(std::min(greatestfinitefield, greatestproductexponents - field));
  } else if ((bits & magnitudemask) >= quietnanleast) {
    m.kind = MultiplierKind::quietnan;
  }
  return m;
}

// The quiet NaN the reference's addition of two quiet NaNs gives.
inline std::uint32_t winningnan(std::uint32_t x, std::uint32_t y) {
  const std::uint32_t mx = x & magnitudemask;
  const std::uint32_t my = y & magnitudemask;
  if (mx != my) return mx > my ? x : y;
  return x < y ? x : y;  // the positive one, where the signs differ
}

}  // namespace vortlindrag::detail::kernels
