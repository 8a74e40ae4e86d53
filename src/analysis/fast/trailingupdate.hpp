// Internal: the trailing update, the columns to the right of a panel through
// all of its steps.
#pragma once

#include <cstdint>

#include "analysis/fast/tiles.hpp"

namespace vortlindrag::detail {

// Trailing columns taken together, sharing each packed tile while it is hot.
inline constexpr std::int32_t columnsperpass = 8;

// The rows below the panel's own, for several columns tile by tile, so that
// each packed tile serves them all while it is in the cache.
void finishcolumns(Panel& panel, float* const* columns, const ColumnSteps* cs, std::int32_t count,
                   std::int32_t last, const TileKernels& kernels);

// Columns [first, last) through the panel's steps 0 .. steps-1.
void updatecolumns(Panel& panel, Matrix& a, std::int32_t first, std::int32_t last,
                   std::int32_t steps, const TileKernels& kernels);

}  // namespace vortlindrag::detail
