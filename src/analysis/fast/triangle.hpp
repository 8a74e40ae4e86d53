// Internal: a column through the steps whose pivot rows lie in it.
#pragma once

#include <cstdint>

#include "analysis/fast/tiles.hpp"

namespace vortlindrag::detail {

// Take the column, which has had the panel's steps before `first`, through
// the interchanges of steps first .. last-1 and through its rows
// k0+first .. k0+last-1, which give the values s; the listed steps are left in
// cs for the rows below. first is a multiple of 8.
void beginwithcolumn(Panel& panel, float* column, std::int32_t first, std::int32_t last,
                     ColumnSteps& cs, const TileKernels& kernels);

}  // namespace vortlindrag::detail
