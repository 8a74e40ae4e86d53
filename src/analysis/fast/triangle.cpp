// The triangle of a column: its rows that are the pivot rows of the panel's
// steps, taken through those steps. Step k reads its s from row k0+k as the
// steps before it left it, so the rows go in halves: the upper half first,
// then the lower half receives the upper half's steps as a rectangle (the
// tile dispatch), then its own triangle, down to blocks of 8 or 32 rows that
// the kernel set's triangle kernel takes whole or declines untouched.
// Relies on: the steps' bounds on s (Panel::sleast, Panel::sgreatest), which
// make every product the kernel forms exact (fast/exactness.hpp).
#include "analysis/fast/triangle.hpp"

#include <algorithm>
#include <utility>

namespace vortlindrag::detail {

namespace {

// The block of 8 rows from k0+lo through steps lo .. last-1 in the kernel;
// false (nothing changed) where it declines.
bool trianglekernel(const Panel& panel, float* x, std::int32_t lo, std::int32_t last,
                    std::int32_t rows, ColumnSteps& cs, const TileKernels& kernels) {
  const std::int32_t count = last - lo;
  unsigned char taken[widerows];
  float s[widerows];
  const double* m = panel.block(lo / blockrows) + static_cast<std::size_t>(lo) * blockrows;
  const kernels::TriangleUpdate kernel = rows == widerows ? kernels.triangle32 : kernels.triangle8;
  if (!kernel(x, m, Panel::blockstride,
              {count, panel.active + lo, panel.sleast + lo, panel.sgreatest + lo, taken, s})) {
    return false;
  }
  for (std::int32_t j = 0; j < count; ++j) {
    if (taken[j]) cs.addtaken(lo + j, s[j]);
  }
  return true;
}

// Rows k0+lo .. k0+hi-1 of the panel's own, which have received the steps
// before lo, through the steps lo .. hi-1 (of the first `steps`): halves of the
// triangle in turn, the lower half first receiving the upper half's steps as a
// rectangle, down to blocks of 8 rows done one element at a time. Steps with a
// nonzero s are listed in cs as they are met.
void triangle(Panel& panel, float* column, std::int32_t steps, std::int32_t lo, std::int32_t hi,
              ColumnSteps& cs, const TileKernels& kernels) {
  const std::int32_t n = panel.n;
  const std::int32_t k0 = panel.k0;
  const std::int32_t bottom = std::min(k0 + hi, n);
  if (hi - lo == widerows && bottom - (k0 + lo) == widerows &&
      trianglekernel(panel, column + k0 + lo, lo, std::min(steps, hi), widerows, cs, kernels)) {
    return;
  }
  if (hi - lo > blockrows) {
    const std::int32_t mid = lo + blockrows * ((hi - lo + 2 * blockrows - 1) / (2 * blockrows));
    const std::int32_t first = cs.count;
    triangle(panel, column, steps, lo, mid, cs, kernels);
    if (mid >= steps || k0 + mid >= n) return;
    updaterows(panel, cs, first, cs.count, column, k0 + mid, bottom - (k0 + mid), kernels);
    triangle(panel, column, steps, mid, hi, cs, kernels);
    return;
  }
  const std::int32_t last = std::min(steps, hi);
  if (bottom - (k0 + lo) == blockrows &&
      trianglekernel(panel, column + k0 + lo, lo, last, blockrows, cs, kernels)) {
    return;
  }
  for (std::int32_t k = lo; k < last; ++k) {
    if (!panel.active[k]) continue;
    const std::int32_t row = k0 + k;
    const float s = column[row];
    if (s == 0.0f) continue;
    cs.add(panel, k, s);
    const std::int32_t t = cs.count - 1;
    for (std::int32_t i = row + 1; i < bottom; ++i)
      column[i] = exactstep(column[i], panel.at(i, k), cs, t);
  }
}

}  // namespace

void beginwithcolumn(Panel& panel, float* column, std::int32_t first, std::int32_t last,
                     ColumnSteps& cs, const TileKernels& kernels) {
  cs.count = 0;
  cs.allexact = true;
  cs.snormal = true;
  for (std::int32_t k = first; k < last; ++k) {
    if (panel.active[k]) std::swap(column[panel.pivot[k]], column[panel.k0 + k]);
  }
  const std::int32_t top = blockrows * ((last + blockrows - 1) / blockrows);
  triangle(panel, column, last, first, top, cs, kernels);
}

}  // namespace vortlindrag::detail
