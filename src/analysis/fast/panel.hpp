// Internal: a factorised panel of the fast elimination, and its factorisation.
//
// A panel is the elimination steps k0 .. k0+steps-1 (at most panelsteps). Its
// columns are factorised one after another with the reference's arithmetic;
// its multipliers are then packed once as doubles in blocks of 8 rows, with
// the exponent range of every block and step, which is what the kernels'
// exactness rests on (fast/exactness.hpp). The trailing columns then take the
// panel's interchanges first and its updates after (fast/trailingupdate.hpp).
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "analysis/fast/exactness.hpp"
#include "analysis/fast/kernels/tilekernel.hpp"
#include "analysis/largepages.hpp"
#include "analysis/matrix.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlindrag::detail {

using kernels::blockrows;
using kernels::ExponentRange;
using kernels::tallrows;
using kernels::TileKernels;
using kernels::TileUpdate;
using kernels::widerows;

// Steps per panel: enough for the packed multipliers to be reused many times
// from the first-level cache, few enough that the panel stays cheap.
inline constexpr std::int32_t panelsteps = 64;

inline ExponentRange unite(ExponentRange a, ExponentRange b) {
  return {std::min(a.least, b.least), std::max(a.greatest, b.greatest)};
}

// Every product of the multipliers in `range` with an s of exponent field
// sexponent is in the kernels' range.
inline bool productsexact(ExponentRange range, std::int32_t sexponent) {
  return range.least + sexponent >= leastproductexponents &&
         range.greatest + sexponent <= greatestproductexponents;
}

// The tile that a group of `rows` gathered live rows fills: the shortest of
// 8, 32 and 64 rows that holds them.
inline std::int32_t gatheredheight(std::int32_t rows) {
  return rows > widerows ? tallrows : rows > blockrows ? widerows : blockrows;
}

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
  std::vector<char> rowlive;           // per row from k0: some multiplier is nonzero
  std::vector<ExponentRange> packed8;  // the ranges of one step's whole blocks, as they are packed
  bool compacted = false;

  static constexpr std::size_t blockstride = static_cast<std::size_t>(blockrows) * panelsteps;
  // Blocks of zero multipliers after the last, so that a column's last rows,
  // fewer than a tile, go to the kernel as one tile padded with zeros.
  static constexpr std::size_t paddingblocks = tallrows / blockrows - 1;

  void allocate(std::int32_t order) {
    n = order;
    const std::size_t blocks = blockcount(0);
    packed.allocate((blocks + paddingblocks) * blockstride);
    livepacked.allocate(blocks * blockstride);
    rowlive.assign(blocks * blockrows, 0);
    blockrange.assign((blocks + paddingblocks) * panelsteps, ExponentRange{});
    blockzero.assign(blocks + paddingblocks, 1);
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
    const std::size_t blocks = blockcount(k0) + paddingblocks;
    std::fill(blockrange.begin(),
              blockrange.begin() + static_cast<std::ptrdiff_t>(blocks * panelsteps),
              ExponentRange{});
    std::fill(blockzero.begin(), blockzero.begin() + static_cast<std::ptrdiff_t>(blocks), 1);
    std::fill(std::begin(wide), std::end(wide), ExponentRange{});
    // Rows past the last one pad the last block, and the padding blocks
    // follow it; they must hold zeros (an earlier panel left its multipliers
    // there).
    double* last = packed.data() + (blockcount(k0) - 1) * blockstride;
    std::fill(last, last + (paddingblocks + 1) * blockstride, 0.0);
    live.clear();
    idle.clear();
    compacted = false;
    std::fill(rowlive.begin(),
              rowlive.begin() + static_cast<std::ptrdiff_t>(blockcount(k0) * blockrows), 0);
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
    // The gathered tiles (fast/trailingupdate.cpp) read the last group of
    // live rows as a whole tile: the rows past the last live one get zero
    // multipliers through the end of the tallest set's last tile (which
    // covers a set of 32-row tiles' too), so that a tile's padding rows
    // meet no stale values. They fit in the buffer: a last tile taller
    // than its rows rounded to a block ends at most 31 rows past them, and
    // with more than 8 live rows the panel's own rows above them are 64.
    const std::int32_t lastfirst = count == 0 ? 0 : tallrows * ((count - 1) / tallrows);
    const std::int32_t padded = count == 0 ? 0 : lastfirst + gatheredheight(count - lastfirst);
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
    return static_cast<std::size_t>(offset / blockrows) * blockstride +
           static_cast<std::size_t>(step) * blockrows +
           static_cast<std::size_t>(offset % blockrows);
  }
  double& at(std::int32_t row, std::int32_t step) { return packed[indexof(row, step)]; }
  double at(std::int32_t row, std::int32_t step) const { return packed[indexof(row, step)]; }
  const double* block(std::int32_t b) const {
    return packed.data() + static_cast<std::size_t>(b) * blockstride;
  }
  ExponentRange& range(std::int32_t b, std::int32_t step) {
    return blockrange[static_cast<std::size_t>(b) * panelsteps + static_cast<std::size_t>(step)];
  }
  std::int32_t blockof(std::int32_t row) const { return (row - k0) / blockrows; }
};

// Column j (from 0) of a.
inline float* columnof(Matrix& a, std::int32_t j) { return a.column(j + 1).data(); }

// Where a panel's columns come from: on several threads other threads give
// them the panel before, and the factorisation, which starts as soon as its
// first group of columnsperpass columns has it, asks before each later group
// that the group's columns [first, last) have had every earlier panel
// (fast/schedule.cpp waits for them or gives them the panel itself).
class PanelColumns {
public:
  virtual void awaitcolumns(std::int32_t first, std::int32_t last) = 0;

protected:
  ~PanelColumns() = default;
};

// Steps first .. first+count-1, column by column: each column first receives
// the panel's earlier steps, then gives its own; the multipliers are packed,
// and the rows below the panel's own sorted into live and idle ones. Without
// `columns`, every column of the panel has had every earlier panel.
void factorpanel(Panel& panel, Matrix& a, std::span<std::int32_t> ipvt, std::int32_t first,
                 std::int32_t count, const TileKernels& kernels, PanelColumns* columns = nullptr);

}  // namespace vortlindrag::detail
