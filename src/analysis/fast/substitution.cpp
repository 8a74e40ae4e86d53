// The solve's substitutions in tiles of a few columns, so that a kernel can
// keep rows of b in registers through several steps.
//
// Every element of b still receives its updates one at a time, in the order
// of the reference, each from the same multiplier and the same t: only the
// order among different elements changes, so the bits and the flags are the
// reference's.
//
// Back through U, a tile of columns first finishes its own rows (the
// divisions and the updates among them), then every row above it takes the
// tile's columns in turn.
//
// Forward through the multipliers, the interchanges get in the way: step j
// exchanges b(j) with b(m), m >= j, and m may lie below the tile. So all the
// tile's interchanges are made first, and each step's multipliers take the
// tile's later interchanges too, which brings every value together with the
// multipliers it meets in the reference: at row i, step j reads the
// multiplier of row tau_j(i), tau_j being the interchanges of the tile's
// steps after j. Only rows that one of those interchanges touches have a tau
// other than themselves: the tile's own rows and at most one row below it
// per step. The groups of eight rows holding one of the latter take gathered
// multipliers.
#include <algorithm>
#include <cstdint>

#include "analysis/fast/lufast.hpp"
#include "analysis/prefetch.hpp"
#include "analysis/referencesteps.hpp"

namespace vortlindrag::detail {

namespace {

using kernels::tilesteps;

constexpr std::int32_t grouprows = 8;

const float* columnof(const Matrix& a, std::int32_t j) { return a.column(j + 1).data(); }

// Pivot row (from 0) of step j.
std::int32_t pivotof(std::span<const std::int32_t> ipvt, std::int32_t j) {
  return ipvt[static_cast<std::size_t>(j)] - 1;
}

// A forward tile, steps first .. last-1 (from 0): the rows its interchanges
// touch, and for each the row whose multiplier it takes at every step.
struct ForwardTile {
  std::int32_t first = 0;
  std::int32_t last = 0;
  std::int32_t
      rows[2 * tilesteps];  // the tile's own rows, then the moved rows below it, increasing
  std::int32_t rowcount = 0;
  std::int32_t source[2 * tilesteps][tilesteps];

  std::int32_t steps() const { return last - first; }
  const std::int32_t* movedbegin() const { return rows + steps(); }
  const std::int32_t* movedend() const { return rows + rowcount; }
};

// tau_j of every row of the tile, j from the last step down: tau of the last
// step leaves every row alone, and tau_j is the interchange of step j+1
// after tau_(j+1).
void trackrows(std::span<const std::int32_t> ipvt, ForwardTile& tile) {
  tile.rowcount = 0;
  for (std::int32_t row = tile.first; row < tile.last; ++row) tile.rows[tile.rowcount++] = row;
  for (std::int32_t j = tile.first; j < tile.last; ++j) {
    const std::int32_t m = pivotof(ipvt, j);
    if (m >= tile.last && std::find(tile.rows + tile.steps(), tile.rows + tile.rowcount, m) ==
                              tile.rows + tile.rowcount) {
      tile.rows[tile.rowcount++] = m;
    }
  }
  std::sort(tile.rows + tile.steps(), tile.rows + tile.rowcount);
  std::int32_t now[2 * tilesteps];
  std::copy(tile.rows, tile.rows + tile.rowcount, now);
  for (std::int32_t j = tile.last - 1; j >= tile.first; --j) {
    if (j + 1 < tile.last) {
      const std::int32_t k = j + 1;
      const std::int32_t m = pivotof(ipvt, k);
      for (std::int32_t r = 0; r < tile.rowcount; ++r)
        now[r] = now[r] == k ? m : now[r] == m ? k : now[r];
    }
    for (std::int32_t r = 0; r < tile.rowcount; ++r) tile.source[r][j - tile.first] = now[r];
  }
}

// The tile's interchanges, then its own rows, which give the t of every step.
void forwardtop(const Matrix& a, std::span<const std::int32_t> ipvt, std::span<float> b,
                const kernels::SolveKernels& kernels, const ForwardTile& tile, float* t) {
  for (std::int32_t j = tile.first; j < tile.last; ++j) {
    std::swap(b[static_cast<std::size_t>(j)], b[static_cast<std::size_t>(pivotof(ipvt, j))]);
  }
  // The sources lie anywhere below: ask for them all at once.
  for (std::int32_t j = tile.first; j < tile.last; ++j) {
    for (std::int32_t i = j + 1; i < tile.last; ++i)
      __builtin_prefetch(columnof(a, j) + tile.source[i - tile.first][j - tile.first]);
  }
  float multipliers[tilesteps];
  for (std::int32_t j = tile.first; j < tile.last; ++j) {
    t[j - tile.first] = b[static_cast<std::size_t>(j)];
    const float* column = columnof(a, j);
    for (std::int32_t i = j + 1; i < tile.last; ++i)
      multipliers[i - j - 1] = column[tile.source[i - tile.first][j - tile.first]];
    kernels.column(b.data() + j + 1, multipliers, tile.last - j - 1, t[j - tile.first]);
  }
}

// The group of eight rows from `top` (or fewer, at the end) with moved rows
// in it: its multipliers gathered, the moved rows' from their sources.
void forwardgathered(const Matrix& a, std::span<float> b, const kernels::SolveKernels& kernels,
                     const ForwardTile& tile, const float* t, std::int32_t top, std::int32_t rows) {
  float gathered[tilesteps][grouprows];
  for (std::int32_t s = 0; s < tile.steps(); ++s) {
    const float* column = columnof(a, tile.first + s);
    std::copy(column + top, column + top + rows, gathered[s]);
    for (std::int32_t r = tile.steps(); r < tile.rowcount; ++r) {
      const std::int32_t row = tile.rows[r];
      if (row >= top && row < top + rows) gathered[s][row - top] = column[tile.source[r][s]];
    }
  }
  kernels.tile(b.data() + top, gathered[0], grouprows, rows, t, tile.steps());
}

// Rows from the tile's last on: runs of groups without moved rows straight
// from the matrix, the others gathered.
void forwardbelow(const Matrix& a, std::span<float> b, const kernels::SolveKernels& kernels,
                  const ForwardTile& tile, const float* t) {
  const std::int32_t n = a.order();
  const float* multipliers = columnof(a, tile.first);
  std::int32_t from = tile.last;
  for (const std::int32_t* moved = tile.movedbegin(); moved != tile.movedend();) {
    const std::int32_t top = tile.last + (*moved - tile.last) / grouprows * grouprows;
    const std::int32_t rows = std::min(grouprows, n - top);
    kernels.tile(b.data() + from, multipliers + from, n, top - from, t, tile.steps());
    forwardgathered(a, b, kernels, tile, t, top, rows);
    from = top + rows;
    while (moved != tile.movedend() && *moved < from) ++moved;
  }
  kernels.tile(b.data() + from, multipliers + from, n, n - from, t, tile.steps());
}

// Ask for the first lines of rows from .. to-1 of columns first .. last-1,
// the next tile's, ahead of it.
void prefetchcolumns(const Matrix& a, std::int32_t first, std::int32_t last, std::int32_t from,
                     std::int32_t to) {
  constexpr std::int32_t lines = 8;
  for (std::int32_t j = first; j < last; ++j)
    prefetchlines(columnof(a, j) + from, to - from, lines);
}

void forward(const Matrix& a, std::span<const std::int32_t> ipvt, std::span<float> b,
             const kernels::SolveKernels& kernels) {
  const std::int32_t n = a.order();
  ForwardTile tile;
  float t[tilesteps];
  for (std::int32_t first = 0; first < n - 1; first += tilesteps) {
    tile.first = first;
    tile.last = std::min(n - 1, first + tilesteps);
    prefetchcolumns(a, tile.last, std::min(n - 1, tile.last + tilesteps), tile.last + 1, n);
    trackrows(ipvt, tile);
    forwardtop(a, ipvt, b, kernels, tile, t);
    forwardbelow(a, b, kernels, tile, t);
  }
}

// Columns first .. last-1 from the last down: their own rows, the divisions
// among them, then every row above.
void back(const Matrix& a, std::span<float> b, const kernels::SolveKernels& kernels) {
  const std::int32_t n = a.order();
  float t[tilesteps];
  for (std::int32_t last = n; last > 0; last -= tilesteps) {
    const std::int32_t first = std::max(0, last - tilesteps);
    prefetchcolumns(a, std::max(0, first - tilesteps), first, 0, first);
    for (std::int32_t c = last - 1; c >= first; --c) {
      const float* column = columnof(a, c);
      b[static_cast<std::size_t>(c)] = quotient(b[static_cast<std::size_t>(c)], column[c]);
      t[last - 1 - c] = -b[static_cast<std::size_t>(c)];
      kernels.column(b.data() + first, column + first, c - first, t[last - 1 - c]);
    }
    kernels.tile(b.data(), columnof(a, last - 1), -static_cast<std::ptrdiff_t>(n), first, t,
                 last - first);
  }
}

}  // namespace

void substituteintiles(const Matrix& a, std::span<const std::int32_t> ipvt, std::span<float> b,
                       const KernelSet& kernels) {
  forward(a, ipvt, b, kernels.solve);
  back(a, b, kernels.solve);
}

}  // namespace vortlindrag::detail
