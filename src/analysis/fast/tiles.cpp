// The tile dispatch of the fast elimination (see fast/tiles.hpp): which tiles
// go to the kernel set, which rows the zero multipliers leave alone, and the
// element-by-element path for the rest.
// Relies on: the exponent windows of fast/exactness.hpp, checked here for the
// products (the kernels check the tile's own values), and the reference's
// update for every element the double path cannot take.
#include "analysis/fast/tiles.hpp"

#include <algorithm>

namespace vortlindrag::detail {

using kernels::bitsof;
using kernels::exponentfield;
using kernels::narrow;
using kernels::widen;

// One update on the double path where its exactness is proven, else the
// reference update.
[[gnu::noinline]] float anystep(float x, double m, float s, std::int32_t sexponent) {
  const float mf = narrow(m);
  const std::uint32_t mbits = bitsof(mf);
  const std::int32_t em = exponentfield(mbits);
  const bool productfits = (mbits & magnitudemask) == 0 ||
                           (normalfinite(em) && em + sexponent >= leastproductexponents &&
                            em + sexponent <= greatestproductexponents);
  if (kernels::admitted(bitsof(x)) && normalfinite(sexponent) && productfits) {
    const double d = widen(x) + m * widen(s);
    const std::uint64_t v = bitsof(d) + halffloatulp;
    if ((v & belowfloatmask) != 0) return narrow(std::bit_cast<double>(v & floatkeepmask));
  }
  return referencestep(x, mf, s);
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
        value = exactstep(
            value, block[static_cast<std::size_t>(cs.step[t]) * blockrows + (r - top)], cs, t);
      }
      x[r] = value;
    }
  }
}

namespace {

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
  for (std::int32_t q = 0; q < blocks; ++q)
    zero &= panel.blockzero[static_cast<std::size_t>(b + q)];
  return zero != 0;
}

}  // namespace

// Apply listed steps first .. last-1 to `rows` rows (at most the set's
// tallest tile) starting at block b.
void updatetile(Panel& panel, const ColumnSteps& cs, std::int32_t first, std::int32_t last,
                float* x, std::int32_t b, std::int32_t rows, const TileKernels& kernels) {
  if (first == last) return;
  const std::int32_t blocks = (rows + blockrows - 1) / blockrows;
  if (tilestepsexact(panel, cs, first, last, b, blocks)) {
    if (tilemultiplierszero(panel, b, blocks) && kernels::keptbyzerostepsinline(x, rows)) return;
    const kernels::StepList list = cs.list(first, last);
    if (rows == tallrows) {
      if (kernels.rows64(x, panel.block(b), Panel::blockstride, list)) return;
    } else if (rows == widerows) {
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

// The rows of the next tile where `left` rows are left: the set's tallest
// tile, else 32, else a block of 8 or what is left of one.
std::int32_t tileheight(std::int32_t left, const TileKernels& kernels) {
  if (left >= kernels.tallest) return kernels.tallest;
  return left >= widerows ? widerows : std::min(left, blockrows);
}

// Rows top .. top+rows-1 (top a block boundary), any number, through listed
// steps first .. last-1, in the tiles of tileheight.
void updaterows(Panel& panel, const ColumnSteps& cs, std::int32_t first, std::int32_t last,
                float* column, std::int32_t top, std::int32_t rows, const TileKernels& kernels) {
  std::int32_t row = top;
  const std::int32_t end = top + rows;
  while (row < end) {
    const std::int32_t height = tileheight(end - row, kernels);
    updatetile(panel, cs, first, last, column + row, panel.blockof(row), height, kernels);
    row += height;
  }
}

}  // namespace vortlindrag::detail
