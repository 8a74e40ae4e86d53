// Factorising one panel of the fast elimination: the reference's pivot
// search, interchange and multipliers for each of its columns, after the
// column has received the panel's earlier steps (fast/triangle.hpp and
// fast/trailingupdate.hpp), then the packing of the multipliers as doubles.
// Relies on: the reference's arithmetic for every multiplier (one reciprocal
// in extended precision per step, each operand loaded on its own), and the
// flag-free packing of the kernels: a subnormal multiplier raises the
// denormal flag where an update takes it, as in the reference.
#include <algorithm>
#include <cmath>
#include <utility>

#include "analysis/extended.hpp"
#include "analysis/fast/kernels/floatbits.hpp"
#include "analysis/fast/panel.hpp"
#include "analysis/fast/trailingupdate.hpp"
#include "analysis/fast/triangle.hpp"

namespace vortlindrag::detail {

namespace {

using kernels::bitsof;

// The pivot search of the reference, written as it is there, so that the
// compiler chooses the same comparisons (and with them the same flags on a
// NaN): the strict comparison keeps the earliest of equal magnitudes, and a
// NaN never wins.
std::int32_t referencepivotrow(const float* column, std::int32_t k, std::int32_t n) {
  std::int32_t m = k;
  for (std::int32_t i = k + 1; i < n; ++i) {
    if (std::fabs(column[i]) > std::fabs(column[m])) m = i;
  }
  return m;
}

// The same row found on the bits: without a NaN the magnitudes order as
// their bit patterns do, and the search's answer is the first row of the
// largest. No comparison of floats is made, so no flag is raised, as none is
// by the reference's comparisons without a NaN. A column with a NaN goes to
// the reference's own loop. The largest is found in stretches of
// searchstretch rows, each a loop the compiler takes several rows at a time,
// and looked for again only in the first stretch that holds it.
constexpr std::int32_t searchstretch = 64;

std::int32_t pivotrow(const float* column, std::int32_t k, std::int32_t n) {
  std::uint32_t largest = 0;
  std::int32_t holding = k;  // the first stretch holding it
  std::uint32_t nan = 0;
  for (std::int32_t first = k; first < n; first += searchstretch) {
    const std::int32_t end = std::min(n, first + searchstretch);
    std::uint32_t most = 0;
    for (std::int32_t i = first; i < end; ++i) {
      const std::uint32_t magnitude = bitsof(column[i]) & magnitudemask;
      nan |= static_cast<std::uint32_t>(magnitude > infinitybits);
      most = std::max(most, magnitude);
    }
    if (most > largest) {
      largest = most;
      holding = first;
    }
  }
  if (nan != 0) return referencepivotrow(column, k, n);
  std::int32_t m = holding;
  while ((bitsof(column[m]) & magnitudemask) != largest) ++m;
  return m;
}

// The multipliers of step k as doubles, with the exponent ranges of each
// block and of the whole step. The hardware widening is exact and raises no
// flag but on subnormals (denormal) and signalling NaN (never a multiplier).
void packmultipliers(Panel& panel, const float* column, std::int32_t k,
                     const TileKernels& kernels) {
  const std::int32_t n = panel.n;
  const std::int32_t c = panel.k0 + k;
  // One cache line per block: ask for them all at once, for writing (they
  // were last read, ringsize panels ago, by other threads).
  for (std::int32_t b = panel.blockof(c + 1); panel.k0 + b * blockrows < n; ++b) {
    __builtin_prefetch(panel.packed.data() + static_cast<std::size_t>(b) * Panel::blockstride +
                           static_cast<std::size_t>(k) * blockrows,
                       1);
  }
  ExponentRange whole;
  auto take = [&](std::int32_t b, ExponentRange block) {
    panel.range(b, k) = unite(panel.range(b, k), block);
    whole = unite(whole, block);
    if (!block.empty()) panel.blockzero[static_cast<std::size_t>(b)] = 0;
  };
  double* packed = panel.packed.data() + static_cast<std::size_t>(k) * blockrows;
  char* live = panel.rowlive.data() - panel.k0;
  auto packpart = [&](std::int32_t top, std::int32_t end) {  // within one block
    const std::int32_t b = panel.blockof(top);
    const std::int32_t blocktop = panel.k0 + b * blockrows;
    take(b, kernels::packrows(column + blocktop, top - blocktop, end - blocktop,
                              packed + static_cast<std::size_t>(b) * Panel::blockstride,
                              live + blocktop));
  };
  std::int32_t top = c + 1;
  if (top >= n) {
    panel.wide[k] = whole;
    return;
  }
  const std::int32_t firstend = std::min(n, panel.k0 + (panel.blockof(top) + 1) * blockrows);
  if (top != panel.k0 + panel.blockof(top) * blockrows || firstend - top < blockrows) {
    packpart(top, firstend);
    top = firstend;
  }
  const std::int32_t whole8 = (n - top) / blockrows;
  if (whole8 > 0) {
    const std::int32_t b = panel.blockof(top);
    kernels.packblocks(column + top, whole8,
                       packed + static_cast<std::size_t>(b) * Panel::blockstride,
                       Panel::blockstride, live + top, panel.packed8.data());
    for (std::int32_t q = 0; q < whole8; ++q)
      take(b + q, panel.packed8[static_cast<std::size_t>(q)]);
    top += whole8 * blockrows;
  }
  if (top < n) packpart(top, n);
  panel.wide[k] = whole;
}

// Step k's interchange reaches the packed multipliers of the panel's earlier
// steps; blocks that trade rows share their exponent ranges from then on.
void interchangepacked(Panel& panel, std::int32_t k, std::int32_t m) {
  const std::int32_t c = panel.k0 + k;
  for (std::int32_t earlier = 0; earlier < k; ++earlier)
    std::swap(panel.at(c, earlier), panel.at(m, earlier));
  std::swap(panel.rowlive[static_cast<std::size_t>(c - panel.k0)],
            panel.rowlive[static_cast<std::size_t>(m - panel.k0)]);
  const std::int32_t bc = panel.blockof(c);
  const std::int32_t bm = panel.blockof(m);
  if (bc == bm) return;
  for (std::int32_t earlier = 0; earlier < k; ++earlier) {
    const ExponentRange both = unite(panel.range(bc, earlier), panel.range(bm, earlier));
    panel.range(bc, earlier) = both;
    panel.range(bm, earlier) = both;
  }
  const char zero = panel.blockzero[static_cast<std::size_t>(bc)] &&
                    panel.blockzero[static_cast<std::size_t>(bm)];
  panel.blockzero[static_cast<std::size_t>(bc)] = zero;
  panel.blockzero[static_cast<std::size_t>(bm)] = zero;
}

}  // namespace

// Steps first .. first+count-1, column by column: each column first receives
// the panel's earlier steps, then gives its own. The earlier steps come in two
// parts: those before the column's group of 8, given to the whole group at
// once (so that each packed tile serves 8 columns), then those of its group.
void factorpanel(Panel& panel, Matrix& a, std::span<std::int32_t> ipvt, std::int32_t first,
                 std::int32_t count, const TileKernels& kernels, PanelColumns* columns) {
  const std::int32_t n = panel.n;
  panel.begin(first, count);
  ColumnSteps cs;
  for (std::int32_t group = 0; group < count; group += columnsperpass) {
    const std::int32_t groupend = std::min(count, group + columnsperpass);
    if (columns != nullptr && group > 0) columns->awaitcolumns(first + group, first + groupend);
    if (group > 0) updatecolumns(panel, a, first + group, first + groupend, group, kernels);
    for (std::int32_t k = group; k < groupend; ++k) {
      const std::int32_t c = first + k;
      float* column = columnof(a, c);
      if (k > group) {
        beginwithcolumn(panel, column, group, k, cs, kernels);
        finishcolumns(panel, &column, &cs, 1, k, kernels);
      }
      const std::int32_t m = pivotrow(column, c, n);
      ipvt[static_cast<std::size_t>(c)] = m + 1;
      if (m != c) ipvt[static_cast<std::size_t>(n - 1)] = -ipvt[static_cast<std::size_t>(n - 1)];
      std::swap(column[m], column[c]);
      panel.pivot[k] = m;
      const float t = column[c];
      panel.active[k] = t != 0.0f ? 1 : 0;  // a NaN pivot goes on
      if (!panel.active[k]) continue;
      const extended r = -(1.0L / operand(t));
      for (std::int32_t i = c + 1; i < n; ++i) column[i] = single(operand(column[i]) * r);
      // The interchange of the earlier steps' rows first: the row flags then
      // take this step's multipliers in their own rows.
      if (m != c) interchangepacked(panel, k, m);
      packmultipliers(panel, column, k, kernels);
      panel.sleast[k] = std::max(1, leastproductexponents - panel.wide[k].least);
      panel.sgreatest[k] =
          std::min(greatestfinitefield, greatestproductexponents - panel.wide[k].greatest);
    }
  }
  panel.compact();
}

}  // namespace vortlindrag::detail
