#include "analysis/lufast.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#if defined(_OPENMP)
#include <omp.h>
#endif

#include "analysis/extended.hpp"
#include "analysis/floatingflags.hpp"
#include "analysis/helperthreads.hpp"
#include "analysis/kernels/floatbits.hpp"
#include "analysis/lu.hpp"

namespace vortlindrag::detail {

namespace {

using kernels::bitsof;
using kernels::blockrows;
using kernels::ExponentRange;
using kernels::exponentfield;
using kernels::narrow;
using kernels::referencestep;
using kernels::TileKernels;
using kernels::widen;
using kernels::widerows;

// Steps per panel: enough for the packed multipliers to be reused many times
// from the first-level cache, few enough that the panel stays cheap.
constexpr std::int32_t panelsteps = 64;
// Trailing columns taken together, sharing each packed tile while it is hot.
constexpr std::int32_t columnsperpass = 8;

// --- What the multipliers of a step allow -------------------------------------
//
// The kernels are exact when every product m*s is zero or a multiple of 2^-126
// below 2^119 (see kernels/portable.cpp). For floats with exponent fields em
// and es that holds when em + es >= 174 and em + es <= 371. Per step (and per
// block of 8 rows) the least and greatest exponent field of its nonzero
// multipliers are kept; a subnormal or non-finite multiplier rules the step
// out for every s.
constexpr std::int32_t leastproductexponents = 174;
constexpr std::int32_t greatestproductexponents = 371;

ExponentRange unite(ExponentRange a, ExponentRange b) {
  return {std::min(a.least, b.least), std::max(a.greatest, b.greatest)};
}

bool productsexact(ExponentRange range, std::int32_t sexponent) {
  return range.least + sexponent >= leastproductexponents &&
         range.greatest + sexponent <= greatestproductexponents;
}

// A pivot-row value the kernels take: normal and finite.
bool normalfinite(std::int32_t exponent) { return exponent >= 1 && exponent <= 254; }

// --- A factorised panel ---------------------------------------------------------
//
// Steps k0 .. k0+steps-1. The multipliers are packed as doubles in blocks of 8
// rows starting at row k0, block b holding rows k0+8b .. k0+8b+7 for every step
// of the panel. As later steps of the panel interchange rows, the packed
// multipliers of its earlier steps are interchanged with them, so that a
// trailing column can take all of the panel's interchanges first and then its
// updates: each of its elements meets the same multipliers, in the same order,
// as in the reference.
struct Run {
  std::int32_t first;
  std::int32_t count;
};

struct Panel {
  std::int32_t n = 0;
  std::int32_t k0 = 0;
  std::int32_t steps = 0;
  std::int32_t pivot[panelsteps] = {};
  unsigned char active[panelsteps] = {};  // 0 where the pivot was zero
  // Per step, the exponent fields of s for which every product with the
  // step's multipliers is in the kernels' range (see productsexact).
  std::int32_t sleast[panelsteps] = {};
  std::int32_t sgreatest[panelsteps] = {};
  ExponentRange wide[panelsteps];
  LargePageBuffer<double> packed;
  std::vector<ExponentRange> blockrange;  // block * panelsteps + step
  std::vector<char> blockzero;            // every multiplier of the block is +-0
  // Below the panel's own rows, once it is factorised: the rows with a
  // nonzero multiplier (live), their multipliers packed again in blocks of 8
  // live rows, and the rows whose multipliers are all +-0 (idle).
  std::vector<std::int32_t> live;
  std::vector<Run> idle;  // in runs of consecutive rows
  LargePageBuffer<double> livepacked;
  std::vector<char> rowlive;  // per row from k0: some multiplier is nonzero
  std::vector<ExponentRange> packed8;  // the ranges of one step's whole blocks, as they are packed
  bool compacted = false;

  static constexpr std::size_t blockstride = static_cast<std::size_t>(blockrows) * panelsteps;

  void allocate(std::int32_t order) {
    n = order;
    const std::size_t blocks = blockcount(0);
    packed.allocate(blocks * blockstride);
    livepacked.allocate(blocks * blockstride);
    rowlive.assign(blocks * blockrows, 0);
    blockrange.assign(blocks * panelsteps, ExponentRange{});
    blockzero.assign(blocks, 1);
    packed8.assign(blocks, ExponentRange{});
    live.reserve(static_cast<std::size_t>(n));
    idle.reserve(static_cast<std::size_t>(n));
  }

  std::size_t blockcount(std::int32_t first) const {
    return static_cast<std::size_t>((n - first + blockrows - 1) / blockrows);
  }

  void begin(std::int32_t first, std::int32_t count) {
    k0 = first;
    steps = count;
    const std::size_t blocks = blockcount(k0);
    std::fill(blockrange.begin(), blockrange.begin() + static_cast<std::ptrdiff_t>(blocks * panelsteps),
              ExponentRange{});
    std::fill(blockzero.begin(), blockzero.begin() + static_cast<std::ptrdiff_t>(blocks), 1);
    std::fill(std::begin(wide), std::end(wide), ExponentRange{});
    // Rows past the last one pad the last block; they must hold zeros.
    double* last = packed.data() + (blocks - 1) * blockstride;
    std::fill(last, last + blockstride, 0.0);
    live.clear();
    idle.clear();
    compacted = false;
    std::fill(rowlive.begin(), rowlive.begin() + static_cast<std::ptrdiff_t>(blocks * blockrows), 0);
  }

  // Sort the rows below the panel's own into live and idle ones and pack the
  // live rows' multipliers.
  void compact() {
    const std::int32_t top = k0 + blockrows * ((steps + blockrows - 1) / blockrows);
    for (std::int32_t row = top; row < n; ++row) {
      if (rowlive[static_cast<std::size_t>(row - k0)]) {
        live.push_back(row);
      } else if (!idle.empty() && idle.back().first + idle.back().count == row) {
        ++idle.back().count;
      } else {
        idle.push_back({row, 1});
      }
    }
    // Without idle rows the packed rows are the live ones already.
    compacted = !idle.empty();
    if (!compacted) return;
    const auto count = static_cast<std::int32_t>(live.size());
    const std::int32_t padded = blockrows * ((count + blockrows - 1) / blockrows);
    for (std::int32_t r0 = 0; r0 < padded; r0 += blockrows) {
      double* to = livepacked.data() + static_cast<std::size_t>(r0 / blockrows) * blockstride;
      for (std::int32_t r = 0; r < blockrows; ++r) {
        if (r0 + r >= count) {
          for (std::int32_t k = 0; k < steps; ++k) to[k * blockrows + r] = 0.0;  // padding
          continue;
        }
        const double* from = packed.data() + indexof(live[static_cast<std::size_t>(r0 + r)], 0);
        for (std::int32_t k = 0; k < steps; ++k) to[k * blockrows + r] = from[k * blockrows];
      }
    }
  }

  std::size_t indexof(std::int32_t row, std::int32_t step) const {
    const std::int32_t offset = row - k0;
    return static_cast<std::size_t>(offset / blockrows) * blockstride + static_cast<std::size_t>(step) * blockrows +
           static_cast<std::size_t>(offset % blockrows);
  }
  double& at(std::int32_t row, std::int32_t step) { return packed[indexof(row, step)]; }
  double at(std::int32_t row, std::int32_t step) const { return packed[indexof(row, step)]; }
  const double* block(std::int32_t b) const { return packed.data() + static_cast<std::size_t>(b) * blockstride; }
  ExponentRange& range(std::int32_t b, std::int32_t step) {
    return blockrange[static_cast<std::size_t>(b) * panelsteps + static_cast<std::size_t>(step)];
  }
  std::int32_t blockof(std::int32_t row) const { return (row - k0) / blockrows; }
};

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
    const std::int32_t e = exponentfield(bitsof(s));
    step[count] = k;
    sexponent[count] = e;
    stepexact[count] = normalfinite(e) && productsexact(panel.wide[k], e);
    sdouble[count] = widen(s);
    sfloat[count] = s;
    snormal = snormal && normalfinite(e);
    allexact = allexact && stepexact[count];
    ++count;
  }
  // A step a triangle kernel took: s is normal and within the step's bounds
  // (Panel::sleast, Panel::sgreatest), so every product is in range.
  void addtaken(std::int32_t k, float s) {
    step[count] = k;
    sexponent[count] = exponentfield(bitsof(s));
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

// --- One element, one tile -----------------------------------------------------------

// One update on the double path where its exactness is proven, else the
// reference update.
[[gnu::noinline]] float anystep(float x, double m, float s, std::int32_t sexponent) {
  const float mf = narrow(m);
  const std::uint32_t mbits = bitsof(mf);
  const std::int32_t em = exponentfield(mbits);
  const bool productfits = (mbits & 0x7FFFFFFFu) == 0 ||
                           (normalfinite(em) && em + sexponent >= leastproductexponents &&
                            em + sexponent <= greatestproductexponents);
  if (kernels::admitted(bitsof(x)) && normalfinite(sexponent) && productfits) {
    const double d = widen(x) + m * widen(s);
    const std::uint64_t v = bitsof(d) + kernels::halffloatulp;
    if ((v & kernels::belowfloatmask) != 0) return narrow(std::bit_cast<double>(v & kernels::floatkeepmask));
  }
  return referencestep(x, mf, s);
}

// As anystep, for a listed step whose products are all known to be in range:
// only the value and the halfway case are left to look at. The hardware
// conversions are exact and flag-free on these values.
[[gnu::always_inline]] inline float exactstep(float x, double m, const ColumnSteps& cs, std::int32_t t) {
  if (cs.stepexact[t] && kernels::admitted(bitsof(x))) {
    const double d = static_cast<double>(x) + m * cs.sdouble[t];
    const std::uint64_t v = bitsof(d) + kernels::halffloatulp;
    if ((v & kernels::belowfloatmask) != 0) return static_cast<float>(std::bit_cast<double>(v & kernels::floatkeepmask));
  }
  return anystep(x, m, cs.sfloat[t], cs.sexponent[t]);
}

// Element by element, each update on the double path where that is exact
// and in extended precision where it is not. With `kernels`, for a tile the
// kernel declined (for a value outside its range in one row), its blocks of
// 8 rows first go to the kernel again.
void carefultile(const double* blocks, const ColumnSteps& cs, std::int32_t first, std::int32_t last,
                 float* x, std::int32_t rows, const TileKernels* kernels) {
  const kernels::StepList list = cs.list(first, last);
  for (std::int32_t top = 0; top < rows; top += blockrows) {
    const std::int32_t height = std::min(blockrows, rows - top);
    const double* block = blocks + static_cast<std::size_t>(top / blockrows) * Panel::blockstride;
    if (kernels && rows > blockrows && height == blockrows &&
        kernels->rows8(x + top, block, Panel::blockstride, list)) {
      continue;
    }
    for (std::int32_t r = top; r < top + height; ++r) {
      float value = x[r];
      for (std::int32_t t = first; t < last; ++t) {
        value = exactstep(value, block[static_cast<std::size_t>(cs.step[t]) * blockrows + (r - top)], cs, t);
      }
      x[r] = value;
    }
  }
}

bool tilestepsexact(Panel& panel, const ColumnSteps& cs, std::int32_t first, std::int32_t last,
                    std::int32_t b, std::int32_t blocks) {
  if (cs.allexact) return true;
  if (!cs.snormal) return false;
  for (std::int32_t t = first; t < last; ++t) {
    for (std::int32_t q = 0; q < blocks; ++q) {
      if (!productsexact(panel.range(b + q, cs.step[t]), cs.sexponent[t])) return false;
    }
  }
  return true;
}

bool tilemultiplierszero(const Panel& panel, std::int32_t b, std::int32_t blocks) {
  char zero = 1;
  for (std::int32_t q = 0; q < blocks; ++q) zero &= panel.blockzero[static_cast<std::size_t>(b + q)];
  return zero != 0;
}

// Apply listed steps first .. last-1 to `rows` rows (at most 32) starting at
// block b.
void updatetile(Panel& panel, const ColumnSteps& cs, std::int32_t first, std::int32_t last, float* x,
                std::int32_t b, std::int32_t rows, const TileKernels& kernels) {
  if (first == last) return;
  const std::int32_t blocks = (rows + blockrows - 1) / blockrows;
  if (tilestepsexact(panel, cs, first, last, b, blocks)) {
    if (tilemultiplierszero(panel, b, blocks) && kernels::keptbyzerostepsinline(x, rows)) return;
    const kernels::StepList list = cs.list(first, last);
    if (rows == widerows) {
      if (kernels.rows32(x, panel.block(b), Panel::blockstride, list)) return;
    } else if (rows == blockrows) {
      if (kernels.rows8(x, panel.block(b), Panel::blockstride, list)) return;
    } else {
      float padded[blockrows] = {};
      std::copy(x, x + rows, padded);
      if (kernels.rows8(padded, panel.block(b), Panel::blockstride, list)) {
        std::copy(padded, padded + rows, x);
        return;
      }
    }
    carefultile(panel.block(b), cs, first, last, x, rows, &kernels);
    return;
  }
  carefultile(panel.block(b), cs, first, last, x, rows, nullptr);
}

// Rows top .. top+rows-1 (top a block boundary), any number, through listed
// steps first .. last-1, 32 rows at a time where there are as many.
void updaterows(Panel& panel, const ColumnSteps& cs, std::int32_t first, std::int32_t last, float* column,
                std::int32_t top, std::int32_t rows, const TileKernels& kernels) {
  std::int32_t row = top;
  const std::int32_t end = top + rows;
  while (row < end) {
    const std::int32_t left = end - row;
    const std::int32_t height = left >= widerows ? widerows : std::min(left, blockrows);
    updatetile(panel, cs, first, last, column + row, panel.blockof(row), height, kernels);
    row += height;
  }
}

// --- One column ---------------------------------------------------------------------

// Rows k0+lo .. k0+hi-1 of the panel's own, which have received the steps
// before lo, through the steps lo .. hi-1 (of the first `steps`): halves of the
// triangle in turn, the lower half first receiving the upper half's steps as a
// rectangle, down to blocks of 8 rows done one element at a time. Steps with a
// nonzero s are listed in cs as they are met.
// The block of 8 rows from k0+lo through steps lo .. last-1 in the kernel;
// false (nothing changed) where it declines.
bool trianglekernel(const Panel& panel, float* x, std::int32_t lo, std::int32_t last, std::int32_t rows,
                    ColumnSteps& cs, const TileKernels& kernels) {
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
  if (bottom - (k0 + lo) == blockrows && trianglekernel(panel, column + k0 + lo, lo, last, blockrows, cs, kernels)) {
    return;
  }
  for (std::int32_t k = lo; k < last; ++k) {
    if (!panel.active[k]) continue;
    const std::int32_t row = k0 + k;
    const float s = column[row];
    if (s == 0.0f) continue;
    cs.add(panel, k, s);
    const std::int32_t t = cs.count - 1;
    for (std::int32_t i = row + 1; i < bottom; ++i) column[i] = exactstep(column[i], panel.at(i, k), cs, t);
  }
}

// Take the column, which has had the panel's steps before `first`, through
// the interchanges of steps first .. last-1 and through its rows
// k0+first .. k0+last-1, which give the values s; the listed steps are left in
// cs for the rows below. first is a multiple of 8.
void beginwithcolumn(Panel& panel, float* column, std::int32_t first, std::int32_t last, ColumnSteps& cs,
                     const TileKernels& kernels) {
  cs.count = 0;
  cs.allexact = true;
  cs.snormal = true;
  for (std::int32_t k = first; k < last; ++k) {
    if (panel.active[k]) std::swap(column[panel.pivot[k]], column[panel.k0 + k]);
  }
  const std::int32_t top = blockrows * ((last + blockrows - 1) / blockrows);
  triangle(panel, column, last, first, top, cs, kernels);
}

// The rows below the panel's own, for several columns tile by tile, so that
// each packed tile serves them all while it is in the cache.
void finishcolumns(Panel& panel, float* const* columns, const ColumnSteps* cs, std::int32_t count,
                   std::int32_t last, const TileKernels& kernels) {
  const std::int32_t n = panel.n;
  const std::int32_t firstblock = (last + blockrows - 1) / blockrows;
  std::int32_t row = panel.k0 + firstblock * blockrows;
  while (row < n) {
    const std::int32_t left = n - row;
    const std::int32_t rows = left >= widerows ? widerows : std::min(left, blockrows);
    const std::int32_t b = panel.blockof(row);
    for (std::int32_t c = 0; c < count; ++c) {
      updatetile(panel, cs[c], 0, cs[c].count, columns[c] + row, b, rows, kernels);
    }
    row += rows;
  }
}

// The rows below the panel's own through all its steps, for columns whose
// steps all allow the kernels: the live rows gathered 32 at a time into one
// tile, the idle rows left as they are where x + (+-0) s = x exactly (see
// TileKernels::keptbyzerosteps) and updated one by one elsewhere.
void finishcompacted(const Panel& panel, float* const* columns, const ColumnSteps* cs, std::int32_t count,
                     const TileKernels& kernels) {
  const auto live = static_cast<std::int32_t>(panel.live.size());
  for (std::int32_t first = 0; first < live; first += widerows) {
    const std::int32_t rows = std::min(widerows, live - first);
    const std::int32_t* row = panel.live.data() + first;
    const double* blocks = panel.livepacked.data() + static_cast<std::size_t>(first / blockrows) * Panel::blockstride;
    // Live rows that follow one another need no gathering.
    const bool consecutive = rows == widerows && row[rows - 1] - row[0] == rows - 1;
    for (std::int32_t c = 0; c < count; ++c) {
      if (cs[c].count == 0) continue;
      const kernels::StepList list = cs[c].list(0, cs[c].count);
      float* column = columns[c];
      if (consecutive) {
        float* x = column + row[0];
        if (!kernels.rows32(x, blocks, Panel::blockstride, list)) carefultile(blocks, cs[c], 0, cs[c].count, x, rows, &kernels);
        continue;
      }
      float tile[widerows];
      for (std::int32_t r = 0; r < rows; ++r) tile[r] = column[row[r]];
      for (std::int32_t r = rows; r < widerows; ++r) tile[r] = 0.0f;
      const bool done = rows > blockrows ? kernels.rows32(tile, blocks, Panel::blockstride, list)
                                         : kernels.rows8(tile, blocks, Panel::blockstride, list);
      if (!done) carefultile(blocks, cs[c], 0, cs[c].count, tile, rows, &kernels);
      for (std::int32_t r = 0; r < rows; ++r) column[row[r]] = tile[r];
    }
  }
  if (panel.idle.empty()) return;
  // One look over the whole span of the idle runs, live rows and all, most
  // often finds every value kept; the runs are looked at one by one only
  // where it does not.
  const std::int32_t spanfirst = panel.idle.front().first;
  const std::int32_t spancount = panel.idle.back().first + panel.idle.back().count - spanfirst;
  for (std::int32_t c = 0; c < count; ++c) {
    if (cs[c].count == 0) continue;
    float* column = columns[c];
    if (kernels.keptbyzerosteps(column + spanfirst, spancount)) continue;
    for (const Run& run : panel.idle) {
      if (kernels::keptbyzerostepsinline(column + run.first, run.count)) continue;
      for (std::int32_t i = run.first; i < run.first + run.count; ++i) {
        if (kernels::keptbyzerostep(bitsof(column[i]))) continue;
        float value = column[i];
        for (std::int32_t t = 0; t < cs[c].count; ++t) value = exactstep(value, panel.at(i, cs[c].step[t]), cs[c], t);
        column[i] = value;
      }
    }
  }
}

float* columnof(Matrix& a, std::int32_t j) { return a.column(j + 1).data(); }

// Columns [first, last) through the panel's steps 0 .. steps-1.
void updatecolumns(Panel& panel, Matrix& a, std::int32_t first, std::int32_t last, std::int32_t steps,
                   const TileKernels& kernels) {
  ColumnSteps cs[columnsperpass];
  float* columns[columnsperpass];
  for (std::int32_t j0 = first; j0 < last; j0 += columnsperpass) {
    const std::int32_t count = std::min(columnsperpass, last - j0);
    bool allexact = true;
    for (std::int32_t c = 0; c < count; ++c) {
      columns[c] = columnof(a, j0 + c);
      beginwithcolumn(panel, columns[c], 0, steps, cs[c], kernels);
      allexact = allexact && cs[c].allexact;
    }
    if (steps == panel.steps && panel.compacted && allexact) {
      finishcompacted(panel, columns, cs, count, kernels);
    } else {
      finishcolumns(panel, columns, cs, count, steps, kernels);
    }
  }
}

// --- Factorising a panel -----------------------------------------------------------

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
// the reference's own loop.
std::int32_t pivotrow(const float* column, std::int32_t k, std::int32_t n) {
  std::uint32_t largest = 0;
  std::uint32_t nan = 0;
  for (std::int32_t i = k; i < n; ++i) {
    const std::uint32_t magnitude = bitsof(column[i]) & 0x7FFFFFFFu;
    nan |= static_cast<std::uint32_t>(magnitude > 0x7F800000u);
    largest = std::max(largest, magnitude);
  }
  if (nan != 0) return referencepivotrow(column, k, n);
  std::int32_t m = k;
  while ((bitsof(column[m]) & 0x7FFFFFFFu) != largest) ++m;
  return m;
}

// The multipliers of step k as doubles, with the exponent ranges of each
// block and of the whole step. The hardware widening is exact and raises no
// flag but on subnormals (denormal) and signalling NaN (never a multiplier).
void packmultipliers(Panel& panel, const float* column, std::int32_t k, const TileKernels& kernels) {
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
    if (block.greatest != -32767) panel.blockzero[static_cast<std::size_t>(b)] = 0;
  };
  double* packed = panel.packed.data() + static_cast<std::size_t>(k) * blockrows;
  char* live = panel.rowlive.data() - panel.k0;
  auto packpart = [&](std::int32_t top, std::int32_t end) {  // within one block
    const std::int32_t b = panel.blockof(top);
    const std::int32_t blocktop = panel.k0 + b * blockrows;
    take(b, kernels::packrows(column + blocktop, top - blocktop, end - blocktop,
                              packed + static_cast<std::size_t>(b) * Panel::blockstride, live + blocktop));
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
    kernels.packblocks(column + top, whole8, packed + static_cast<std::size_t>(b) * Panel::blockstride,
                       Panel::blockstride, live + top, panel.packed8.data());
    for (std::int32_t q = 0; q < whole8; ++q) take(b + q, panel.packed8[static_cast<std::size_t>(q)]);
    top += whole8 * blockrows;
  }
  if (top < n) packpart(top, n);
  panel.wide[k] = whole;
}

// Step k's interchange reaches the packed multipliers of the panel's earlier
// steps; blocks that trade rows share their exponent ranges from then on.
void interchangepacked(Panel& panel, std::int32_t k, std::int32_t m) {
  const std::int32_t c = panel.k0 + k;
  for (std::int32_t earlier = 0; earlier < k; ++earlier) std::swap(panel.at(c, earlier), panel.at(m, earlier));
  std::swap(panel.rowlive[static_cast<std::size_t>(c - panel.k0)], panel.rowlive[static_cast<std::size_t>(m - panel.k0)]);
  const std::int32_t bc = panel.blockof(c);
  const std::int32_t bm = panel.blockof(m);
  if (bc == bm) return;
  for (std::int32_t earlier = 0; earlier < k; ++earlier) {
    const ExponentRange both = unite(panel.range(bc, earlier), panel.range(bm, earlier));
    panel.range(bc, earlier) = both;
    panel.range(bm, earlier) = both;
  }
  const char zero = panel.blockzero[static_cast<std::size_t>(bc)] && panel.blockzero[static_cast<std::size_t>(bm)];
  panel.blockzero[static_cast<std::size_t>(bc)] = zero;
  panel.blockzero[static_cast<std::size_t>(bm)] = zero;
}

// Steps first .. first+count-1, column by column: each column first receives
// the panel's earlier steps, then gives its own. The earlier steps come in two
// parts: those before the column's group of 8, given to the whole group at
// once (so that each packed tile serves 8 columns), then those of its group.
void factorpanel(Panel& panel, Matrix& a, std::span<std::int32_t> ipvt, std::int32_t first,
                 std::int32_t count, const TileKernels& kernels) {
  const std::int32_t n = panel.n;
  panel.begin(first, count);
  ColumnSteps cs;
  for (std::int32_t group = 0; group < count; group += columnsperpass) {
    const std::int32_t groupend = std::min(count, group + columnsperpass);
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
      const extended r = -(1.0L / static_cast<extended>(t));
      for (std::int32_t i = c + 1; i < n; ++i) column[i] = single(static_cast<extended>(column[i]) * r);
      // The interchange of the earlier steps' rows first: the row flags then
      // take this step's multipliers in their own rows.
      if (m != c) interchangepacked(panel, k, m);
      packmultipliers(panel, column, k, kernels);
      panel.sleast[k] = std::max(1, leastproductexponents - panel.wide[k].least);
      panel.sgreatest[k] = std::min(254, greatestproductexponents - panel.wide[k].greatest);
    }
  }
  panel.compact();
}

// --- The elimination -------------------------------------------------------------

std::int32_t threadcount(std::int32_t n, const FastOptions& options) {
  // Keep a few passes of columns for each thread.
  const std::int32_t most = std::max(1, n / (4 * columnsperpass));
  if (options.threads > 0) return std::min(options.threads, most);
  if (n < smallestthreadedorder) return 1;
#if defined(_OPENMP)
  return startablethreads(std::clamp(omp_get_max_threads(), 1, most));
#else
  return 1;
#endif
}

std::int32_t panelwidth(std::int32_t first, std::int32_t n) { return std::min(panelsteps, n - 1 - first); }

// --- Scheduling ----------------------------------------------------------------------
//
// The columns are cut into fixed passes of 8 columns. A thread claims a pass
// and takes it through every panel that is factorised and that it has not yet
// had, one after another while its columns are in the cache; passes are
// looked at in column order, so those holding the next panel's own columns
// come first. When those have a panel, the thread that finishes the last of
// them factorises the next panel at once, while the others go on. Nothing
// waits for a whole panel to end, so a thread that is held up (by the
// operating system, say) delays only its own pass. Panels live in a ring of
// buffers; a panel is factorised into a buffer only when every pass is done
// with the panel that used it before.
// Six buffers rather than three: the longer a buffer rests, the fewer of its
// cache lines other processors still hold when its next panel is packed.
constexpr std::int32_t ringsize = 6;

struct Schedule {
  Schedule(Matrix& matrix, std::span<std::int32_t> pivots, std::vector<Panel>& ring, const TileKernels& k)
      : a(matrix), ipvt(pivots), panels(ring), kernels(k), n(matrix.order()),
        panelcount((n - 1 + panelsteps - 1) / panelsteps), passcount((n + columnsperpass - 1) / columnsperpass),
        state(static_cast<std::size_t>(passcount)), aheadleft(static_cast<std::size_t>(panelcount)),
        remaining(static_cast<std::size_t>(panelcount)), gate(static_cast<std::size_t>(panelcount)) {
    for (std::int32_t p = 0; p < panelcount; ++p) {
      aheadleft[static_cast<std::size_t>(p)].store(aheadpasses(p));
      remaining[static_cast<std::size_t>(p)].store(passcount - firstpass(p));
      gate[static_cast<std::size_t>(p)].store(p >= ringsize ? 2 : 1);
    }
  }

  Matrix& a;
  std::span<std::int32_t> ipvt;
  std::vector<Panel>& panels;
  const TileKernels& kernels;
  const std::int32_t n;
  const std::int32_t panelcount;
  const std::int32_t passcount;
  std::atomic<std::int32_t> factorised{0};
  std::atomic<std::int32_t> version{0};  // changes whenever work may have appeared
  std::vector<std::atomic<std::int32_t>> state;      // per pass: 2 * panels applied + claimed
  std::vector<std::atomic<std::int32_t>> aheadleft;  // per panel: passes over the next panel's columns left
  std::vector<std::atomic<std::int32_t>> remaining;  // per panel: passes left
  std::vector<std::atomic<std::int32_t>> gate;       // per panel: conditions left before it is factorised

  // Panel p's steps end where its trailing columns begin.
  std::int32_t lastcolumn(std::int32_t p) const { return p * panelsteps + panelwidth(p * panelsteps, n); }
  std::int32_t firstpass(std::int32_t p) const { return lastcolumn(p) / columnsperpass; }
  std::int32_t aheadpasses(std::int32_t p) const {
    if (p + 1 >= panelcount) return 0;
    const std::int32_t k1 = lastcolumn(p);
    const std::int32_t end = k1 + panelwidth(k1, n);
    return (end + columnsperpass - 1) / columnsperpass - k1 / columnsperpass;
  }
  Panel& panel(std::int32_t p) { return panels[static_cast<std::size_t>(p % ringsize)]; }

  void announce() {
    version.fetch_add(1, std::memory_order_release);
    version.notify_all();
  }

  void factorise(std::int32_t p) {
    const std::int32_t first = p * panelsteps;
    factorpanel(panel(p), a, ipvt, first, panelwidth(first, n), kernels);
    factorised.store(p + 1, std::memory_order_release);
    announce();
  }

  void opengate(std::int32_t p) {
    if (p < panelcount && gate[static_cast<std::size_t>(p)].fetch_sub(1, std::memory_order_acq_rel) == 1) factorise(p);
  }

  void update(std::int32_t p, std::int32_t pass) {
    const std::int32_t first = std::max(pass * columnsperpass, lastcolumn(p));
    const std::int32_t last = std::min(n, (pass + 1) * columnsperpass);
    updatecolumns(panel(p), a, first, last, panel(p).steps, kernels);
    const bool ahead = pass - firstpass(p) < aheadpasses(p);
    if (ahead && aheadleft[static_cast<std::size_t>(p)].fetch_sub(1, std::memory_order_acq_rel) == 1) opengate(p + 1);
    if (remaining[static_cast<std::size_t>(p)].fetch_sub(1, std::memory_order_acq_rel) == 1) opengate(p + ringsize);
  }

  // The pass's next panel, or panelcount when it has had every panel it takes.
  std::int32_t nextpanel(std::int32_t pass, std::int32_t applied) const {
    return applied < panelcount && pass >= firstpass(applied) ? applied : panelcount;
  }

  // Claim one pass that has a factorised panel to take; false when none has.
  bool claimandrun(std::int32_t& lowest) {
    const std::int32_t ready = factorised.load(std::memory_order_acquire);
    for (std::int32_t pass = lowest; pass < passcount; ++pass) {
      std::atomic<std::int32_t>& st = state[static_cast<std::size_t>(pass)];
      std::int32_t now = st.load(std::memory_order_acquire);
      if (now & 1) continue;
      const std::int32_t p = nextpanel(pass, now / 2);
      if (p == panelcount) {
        if (pass == lowest) ++lowest;
        continue;
      }
      if (p >= ready || !st.compare_exchange_strong(now, now | 1, std::memory_order_acq_rel)) continue;
      std::int32_t q = p;
      do {
        update(q, pass);
        ++q;
      } while (nextpanel(pass, q) == q && q < factorised.load(std::memory_order_acquire));
      st.store(2 * q, std::memory_order_release);
      announce();
      return true;
    }
    return false;
  }

  // What every thread runs, until every pass has had every panel it takes.
  void work() {
    std::int32_t lowest = 0;
    for (;;) {
      const std::int32_t seen = version.load(std::memory_order_acquire);
      if (claimandrun(lowest)) continue;
      if (lowest >= passcount) return;
      version.wait(seen, std::memory_order_acquire);
    }
  }
};

void runschedule(Schedule& schedule, std::int32_t threads) {
  schedule.opengate(0);
  if (threads <= 1) {
    schedule.work();
    return;
  }
#if defined(_OPENMP)
  const floatingflags::Control control = floatingflags::callercontrol();
  std::atomic<std::uint32_t> raised{0};
#pragma omp parallel num_threads(threads)
  {
    const bool caller = omp_get_thread_num() == 0;
    if (!caller) floatingflags::enterhelper(control);
    schedule.work();
    if (!caller) raised.fetch_or(floatingflags::raised());
  }
  floatingflags::raise(raised.load());
#else
  schedule.work();
#endif
}

// An x87 operation meeting a signalling NaN and a quiet one returns the
// quiet one, while a signalling NaN loaded first is quieted at the load: which
// payload survives depends on how the compiler laid out the reference's
// instructions. Arithmetic never makes a signalling NaN, so only an input can
// hold one; such an input goes to the reference itself.
bool signallingnanamong(const float* x, std::int64_t count) {
  std::uint32_t found = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    const std::uint32_t bits = bitsof(x[i]);
    found |= static_cast<std::uint32_t>((bits & 0x7FC00000u) == 0x7F800000u) &
             static_cast<std::uint32_t>((bits & 0x003FFFFFu) != 0);
  }
  return found != 0;
}

bool holdssignallingnan(const Matrix& a, std::int32_t threads) {
  constexpr std::int32_t columnsatonce = 64;
  const std::int32_t n = a.order();
  std::atomic<bool> found{false};
  spreadover(threads, n, columnsatonce, [&](std::int32_t first, std::int32_t last) {
    const auto count = static_cast<std::int64_t>(last - first) * n;
    const float* x = a.data().data() + static_cast<std::size_t>(first) * static_cast<std::size_t>(n);
    if (signallingnanamong(x, count)) found.store(true, std::memory_order_relaxed);
  });
  return found.load();
}

}  // namespace

void eliminatefast(Matrix& a, std::span<std::int32_t> ipvt, const FastOptions& options) {
  const std::int32_t n = a.order();
  ipvt[static_cast<std::size_t>(n - 1)] = 1;
  if (n == 1) return;
  const std::int32_t threads = threadcount(n, options);
  if (holdssignallingnan(a, threads)) {
    eliminate(a, ipvt);
    return;
  }
  const TileKernels& kernels = kernels::choosekernels(options.kernel);

  std::vector<Panel> panels;
  std::unique_ptr<Schedule> schedule;
  try {
    panels.resize(ringsize);
    for (Panel& panel : panels) panel.allocate(n);
    schedule = std::make_unique<Schedule>(a, ipvt, panels, kernels);
  } catch (const std::bad_alloc&) {
    schedule.reset();
    panels.clear();
    eliminate(a, ipvt);
    return;
  }
  runschedule(*schedule, threads);
}

}  // namespace vortlindrag::detail
