// The trailing update: columns to the right of a panel take its interchanges,
// then their triangle (fast/triangle.hpp), then the rows below the panel's
// own through every listed step. Where the panel has rows with only zero
// multipliers, the live rows are gathered into full tiles of the kernel
// set's tallest shape and the idle rows are passed over where
// x + (+-0) s = x exactly.
// Relies on: each element receiving the panel's steps in increasing order
// (the reference's order), whichever tile it is taken in.
#include "analysis/fast/trailingupdate.hpp"

#include <algorithm>

#include "analysis/fast/triangle.hpp"

namespace vortlindrag::detail {

using kernels::bitsof;

namespace {

// The rows below the panel's own through all its steps, for columns whose
// steps all allow the kernels: the live rows gathered into tiles of the
// set's tallest shape, the idle rows left as they are where x + (+-0) s = x
// exactly (see TileKernels::keptbyzerosteps) and updated one by one
// elsewhere.
void finishcompacted(const Panel& panel, float* const* columns, const ColumnSteps* cs,
                     std::int32_t count, const TileKernels& kernels) {
  const auto live = static_cast<std::int32_t>(panel.live.size());
  const std::int32_t tallest = kernels.tallest;
  for (std::int32_t first = 0; first < live; first += tallest) {
    const std::int32_t rows = std::min(tallest, live - first);
    const std::int32_t* row = panel.live.data() + first;
    const double* blocks =
        panel.livepacked.data() + static_cast<std::size_t>(first / blockrows) * Panel::blockstride;
    const std::int32_t height = gatheredheight(rows);
    const TileUpdate update = height == tallrows   ? kernels.rows64
                              : height == widerows ? kernels.rows32
                                                   : kernels.rows8;
    // Live rows that follow one another need no gathering.
    const bool consecutive = rows == height && row[rows - 1] - row[0] == rows - 1;
    for (std::int32_t c = 0; c < count; ++c) {
      if (cs[c].count == 0) continue;
      const kernels::StepList list = cs[c].list(0, cs[c].count);
      float* column = columns[c];
      if (consecutive) {
        float* x = column + row[0];
        if (!update(x, blocks, Panel::blockstride, list))
          carefultile(blocks, cs[c], 0, cs[c].count, x, rows, &kernels);
        continue;
      }
      float tile[tallrows];
      for (std::int32_t r = 0; r < rows; ++r) tile[r] = column[row[r]];
      for (std::int32_t r = rows; r < height; ++r) tile[r] = 0.0f;
      const bool done = update(tile, blocks, Panel::blockstride, list);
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
        for (std::int32_t t = 0; t < cs[c].count; ++t)
          value = exactstep(value, panel.at(i, cs[c].step[t]), cs[c], t);
        column[i] = value;
      }
    }
  }
}

}  // namespace

namespace {

// The last rows of several columns, more than a block and fewer than the
// set's tallest tile, each column's copied into the shortest tile that holds
// them (gatheredheight) padded with zeros: the padding meets only the zero
// multipliers of the panel's padding blocks, x + 0 s = x for x = +0 without
// a flag, and one tile of the kernel costs less than shorter ones in turn
// (a block alone is a chain of dependent steps).
void finishlastrows(Panel& panel, float* const* columns, const ColumnSteps* cs, std::int32_t count,
                    std::int32_t row, const TileKernels& kernels) {
  const std::int32_t rows = panel.n - row;
  const std::int32_t height = gatheredheight(rows);
  const std::int32_t b = panel.blockof(row);
  for (std::int32_t c = 0; c < count; ++c) {
    float tile[tallrows] = {};
    float* x = columns[c] + row;
    std::copy(x, x + rows, tile);
    updatetile(panel, cs[c], 0, cs[c].count, tile, b, height, kernels);
    std::copy(tile, tile + rows, x);
  }
}

}  // namespace

// The rows below the panel's own, for several columns tile by tile, so that
// each packed tile serves them all while it is in the cache.
void finishcolumns(Panel& panel, float* const* columns, const ColumnSteps* cs, std::int32_t count,
                   std::int32_t last, const TileKernels& kernels) {
  const std::int32_t n = panel.n;
  const std::int32_t firstblock = (last + blockrows - 1) / blockrows;
  std::int32_t row = panel.k0 + firstblock * blockrows;
  while (row < n) {
    const std::int32_t left = n - row;
    if (left > blockrows && left < kernels.tallest) {
      finishlastrows(panel, columns, cs, count, row, kernels);
      return;
    }
    const std::int32_t rows = tileheight(left, kernels);
    const std::int32_t b = panel.blockof(row);
    for (std::int32_t c = 0; c < count; ++c) {
      updatetile(panel, cs[c], 0, cs[c].count, columns[c] + row, b, rows, kernels);
    }
    row += rows;
  }
}

// Columns [first, last) through the panel's steps 0 .. steps-1.
void updatecolumns(Panel& panel, Matrix& a, std::int32_t first, std::int32_t last,
                   std::int32_t steps, const TileKernels& kernels) {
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

}  // namespace vortlindrag::detail
