// The reference tile kernel, in portable C++: each update formed in double
// and rounded to float on its bits, a halfway step redone in extended
// precision (the argument is fast/exactness.hpp, parts 1 and 2).
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "analysis/fast/kernels/floatbits.hpp"
#include "analysis/fast/kernels/tilekernel.hpp"

namespace vortlindrag::detail::kernels {

namespace {

// Works in two passes over the rows, so that a refusal leaves x untouched. Between steps each
// acc[r] is a double holding exactly a float value, which makes the final narrowing lossless.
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
      // Row 13 of a tile, for example, is row 5 of block 1 and reads column[blockstride + 5].
      const double m =
          column[static_cast<std::size_t>(r / blockrows) * blockstride + r % blockrows];
      const double d = acc[r] + m * s;
      // Adding half a float ulp to the bits carries into the float part when d lies at or past the
      // midpoint. 1 + 2^-24 leaves nothing below the float part and is redone; 1 + 3 * 2^-25
      // leaves a remainder and becomes 1 + 2^-23.
      const std::uint64_t v = bitsof(d) + halffloatulp;
      // The redo starts from the old acc[r], since d may itself have been rounded onto the
      // midpoint.
      acc[r] = (v & belowfloatmask) == 0
                   ? widen(referencestep(narrow(acc[r]), narrow(m), narrow(s)))
                   : std::bit_cast<double>(v & floatkeepmask);
    }
  }
  for (std::int32_t r = 0; r < Rows; ++r) x[r] = narrow(acc[r]);
  return true;
}

void packblocks(const float* x, std::int32_t blocks, double* to, std::size_t blockstride,
                char* live, ExponentRange* range) {
  for (std::int32_t b = 0; b < blocks; ++b) {
    const std::size_t row = static_cast<std::size_t>(b) * blockrows;
    range[b] =
        packrows(x + row, 0, blockrows, to + static_cast<std::size_t>(b) * blockstride, live + row);
  }
}

// The triangle of a block goes element by element in the caller.
bool declinetriangle(float*, const double*, std::size_t, BlockSteps) { return false; }

}  // namespace

// The bounds start crossed and zeros leave them so, hence an all-zero run returns the empty range.
// Fields 120 and 130 with a zero give 120 and 130; a subnormal besides lowers only the least.
ExponentRange packrows(const float* x, std::int32_t first, std::int32_t last, double* to,
                       char* live) {
  constexpr std::int32_t below = belowevery;
  constexpr std::int32_t above = aboveevery;
  std::int32_t least = above;
  std::int32_t greatest = below;
  for (std::int32_t i = first; i < last; ++i) {
    const std::uint32_t bits = bitsof(x[i]);
    const bool zero = (bits & magnitudemask) == 0;
    const std::int32_t e = exponentfield(bits);
    to[i] = (e == 0 && !zero) ? widen(x[i])
                              : static_cast<double>(x[i]);  // the hardware raises no flag here
    // Or-ing keeps a mark set by an earlier call for the same row.
    live[i] = static_cast<char>(live[i] | !zero);
    least = std::min(least, zero ? above : (e == 0 ? below : e));
    greatest = std::max(greatest, zero ? below : (e > greatestfinitefield ? above : e));
  }
  return {static_cast<std::int16_t>(least), static_cast<std::int16_t>(greatest)};
}

const TileKernels& portabletiles() {
  // Both triangle entries always decline, and tallest stays at widerows although a 64-row update
  // is present.
  static constexpr TileKernels kernels{
      tileupdate<blockrows>, tileupdate<widerows>, tileupdate<tallrows>,  declinetriangle,
      declinetriangle,       packblocks,           keptbyzerostepsinline, widerows};
  return kernels;
}

}  // namespace vortlindrag::detail::kernels
