// The reference tile kernel, in portable C++, and the reason it is exact.
//
// Why a double update gives the extended-precision result
// ---------------------------------------------------------
// The reference computes x' = float(L) with L = x + m*s rounded to a 64-bit
// significand, x, m and s floats. Here d = x + m*s is formed in double: the
// product of two 24-bit significands has at most 48 bits and, floats being
// far inside the double exponent range, is exact in double, so d is the
// exact value X rounded once to 53 bits (one FMA, or a
// multiply and an add; contraction is off, so the two give the same d).
//
// Every midpoint between two adjacent floats of the normal range has 25
// significant bits and is a double. Rounding to nearest never crosses a
// representable value, so d and X lie on the same side of every such
// midpoint, and so does L. Should L be a midpoint, X is within half a
// 64-bit unit of it and d, rounding X to 53 bits, is that midpoint too. So
// unless d itself is a midpoint, float(L) = float(X) = float(d): the float
// nearest d, found on d's bits by adding half a float unit in the last place
// and clearing the 29 bits below it. A midpoint is recognised by its low 29
// bits, 1 followed by 28 zeros; such a step is redone in extended precision
// for the rows where it happens.
//
// The other exception is the subnormal range, where a float has fewer than
// 24 bits. The kernels never enter it: a kernel takes a tile only when
// every value is zero or has an exponent field of 24..245 (a multiple of
// 2^-126, below 2^119), and the caller only when every product m*s is zero or a
// multiple of 2^-126 (the exponent fields of m and s add to at least 174)
// and below 2^119 (they add to at most 371). Then every exact intermediate is
// a multiple of 2^-126, so either zero or at least 2^-126 in magnitude, and
// rounding it to 24 bits keeps it a multiple of 2^-126. A sum of at most 65
// terms below 2^119 with a growth of (1 + 2^-23) per step stays below 2^127:
// no overflow either, and no infinity or NaN can arise, so no flag but
// inexact is raised here, where the reference raises none but inexact too.
//
// Zeros follow the same rules in both: the product's sign is exact, an exact
// zero sum is +0 unless both terms are -0, and the rounding on the bits keeps
// a zero as it is.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "analysis/fast/kernels/floatbits.hpp"
#include "analysis/fast/kernels/tilekernel.hpp"

namespace vortlindrag::detail::kernels {

namespace {

template <std::int32_t Rows>
bool tileupdate(float* x, const double* packed, std::size_t blockstride, StepList steps) {
  for (std::int32_t r = 0; r < Rows; ++r) {
    if (!admitted(bitsof(x[r]))) return false;
  }
  double acc[Rows];
  for (std::int32_t r = 0; r < Rows; ++r) acc[r] = widen(x[r]);

  for (std::int32_t t = 0; t < steps.count; ++t) {
    const double s = steps.s[t];
    const double* column = packed + static_cast<std::size_t>(steps.step[t]) * blockrows;
    for (std::int32_t r = 0; r < Rows; ++r) {
      const double m = column[static_cast<std::size_t>(r / blockrows) * blockstride + r % blockrows];
      const double d = acc[r] + m * s;
      const std::uint64_t v = bitsof(d) + halffloatulp;
      acc[r] = (v & belowfloatmask) == 0 ? widen(referencestep(narrow(acc[r]), narrow(m), narrow(s)))
                                         : std::bit_cast<double>(v & floatkeepmask);
    }
  }
  for (std::int32_t r = 0; r < Rows; ++r) x[r] = narrow(acc[r]);
  return true;
}

void packblocks(const float* x, std::int32_t blocks, double* to, std::size_t blockstride, char* live,
                ExponentRange* range) {
  for (std::int32_t b = 0; b < blocks; ++b) {
    const std::size_t row = static_cast<std::size_t>(b) * blockrows;
    range[b] = packrows(x + row, 0, blockrows, to + static_cast<std::size_t>(b) * blockstride, live + row);
  }
}

// The triangle of a block goes element by element in the caller.
bool declinetriangle(float*, const double*, std::size_t, BlockSteps) { return false; }

}  // namespace

ExponentRange packrows(const float* x, std::int32_t first, std::int32_t last, double* to, char* live) {
  constexpr std::int32_t below = -32767;
  constexpr std::int32_t above = 32767;
  std::int32_t least = above;
  std::int32_t greatest = below;
  for (std::int32_t i = first; i < last; ++i) {
    const std::uint32_t bits = bitsof(x[i]);
    const bool zero = (bits & 0x7FFFFFFFu) == 0;
    const std::int32_t e = exponentfield(bits);
    to[i] = (e == 0 && !zero) ? widen(x[i]) : static_cast<double>(x[i]);  // the hardware raises no flag here
    live[i] = static_cast<char>(live[i] | !zero);
    least = std::min(least, zero ? above : (e == 0 ? below : e));
    greatest = std::max(greatest, zero ? below : (e == 0xFF ? above : e));
  }
  return {static_cast<std::int16_t>(least), static_cast<std::int16_t>(greatest)};
}

const TileKernels& portabletiles() {
  static constexpr TileKernels kernels{tileupdate<blockrows>, tileupdate<widerows>, declinetriangle,
                                       declinetriangle,         packblocks,           keptbyzerostepsinline};
  return kernels;
}

}  // namespace vortlindrag::detail::kernels
