// Internal: one column's steps of a panel, and the tile dispatch.
//
// A tile is 8, 32 or 64 consecutive rows of one column. The dispatch gives a tile
// to the kernel set's tile kernel where every product of its steps is proven
// in the kernels' range (fast/exactness.hpp), passes over rows that zero
// multipliers cannot change, and otherwise takes the tile element by element:
// each update on the double path where that is exact, else the reference's
// extended-precision update. Every element receives its steps in increasing
// order, each rounded to float, as in the reference.
#pragma once

#include <bit>
#include <cstdint>

#include "analysis/fast/exactness.hpp"
#include "analysis/fast/kernels/floatbits.hpp"
#include "analysis/fast/panel.hpp"

namespace vortlindrag::detail {

// The steps of one panel that touch one column, in order: those with a nonzero
// pivot and a nonzero pivot-row value s.
struct ColumnSteps {
  std::int32_t count = 0;
  bool allexact = true;  // every tile may take the kernels
  bool snormal = true;   // every s is normal and finite
  std::int32_t step[panelsteps];
  std::int32_t sexponent[panelsteps];
  bool stepexact[panelsteps];  // every product of the step is in the kernels' range
  double sdouble[panelsteps];
  float sfloat[panelsteps];

  void add(const Panel& panel, std::int32_t k, float s) {
    const std::int32_t e = kernels::exponentfield(kernels::bitsof(s));
    step[count] = k;
    sexponent[count] = e;
    stepexact[count] = normalfinite(e) && productsexact(panel.wide[k], e);
    sdouble[count] = kernels::widen(s);
    sfloat[count] = s;
    snormal = snormal && normalfinite(e);
    allexact = allexact && stepexact[count];
    ++count;
  }
  // A step a triangle kernel took: s is normal and within the step's bounds
  // (Panel::sleast, Panel::sgreatest), so every product is in range.
  void addtaken(std::int32_t k, float s) {
    step[count] = k;
    sexponent[count] = kernels::exponentfield(kernels::bitsof(s));
    stepexact[count] = true;
    sdouble[count] = static_cast<double>(s);  // normal: exact, flag-free
    sfloat[count] = s;
    ++count;
  }
  // Listed steps first .. last-1.
  kernels::StepList list(std::int32_t first, std::int32_t last) const {
    return {step + first, sdouble + first, last - first};
  }
};

// One update on the double path where its exactness is proven, else the
// reference update.
float anystep(float x, double m, float s, std::int32_t sexponent);

// As anystep, for a listed step whose products are all known to be in range:
// only the value and the halfway case are left to look at. The hardware
// conversions are exact and flag-free on these values.
[[gnu::always_inline]] inline float exactstep(float x, double m, const ColumnSteps& cs,
                                              std::int32_t t) {
  if (cs.stepexact[t] && kernels::admitted(kernels::bitsof(x))) {
    const double d = static_cast<double>(x) + m * cs.sdouble[t];
    const std::uint64_t v = kernels::bitsof(d) + halffloatulp;
    if ((v & belowfloatmask) != 0)
      return static_cast<float>(std::bit_cast<double>(v & floatkeepmask));
  }
  return anystep(x, m, cs.sfloat[t], cs.sexponent[t]);
}

// Element by element, each update on the double path where that is exact
// and in extended precision where it is not. With `kernels`, for a tile the
// kernel declined (for a value outside its range in one row), its blocks of
// 8 rows first go to the kernel again.
void carefultile(const double* blocks, const ColumnSteps& cs, std::int32_t first, std::int32_t last,
                 float* x, std::int32_t rows, const TileKernels* kernels);

// Apply listed steps first .. last-1 to `rows` rows (at most the set's
// tallest tile) starting at block b.
void updatetile(Panel& panel, const ColumnSteps& cs, std::int32_t first, std::int32_t last,
                float* x, std::int32_t b, std::int32_t rows, const TileKernels& kernels);

// The rows of the next tile where `left` rows are left: the set's tallest
// tile, else 32, else a block of 8 or what is left of one.
std::int32_t tileheight(std::int32_t left, const TileKernels& kernels);

// Rows top .. top+rows-1 (top a block boundary), any number, through listed
// steps first .. last-1, in the tiles of tileheight.
void updaterows(Panel& panel, const ColumnSteps& cs, std::int32_t first, std::int32_t last,
                float* column, std::int32_t top, std::int32_t rows, const TileKernels& kernels);

}  // namespace vortlindrag::detail
