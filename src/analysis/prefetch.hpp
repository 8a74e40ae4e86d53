// Internal: asking for the first lines of a stream of floats ahead of use.
//
// The columns of a large matrix come from memory, and the first lines of
// each column's stream are the slow ones: the work around the elimination
// asks for the next column's while it sums or updates the present one.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vortlindrag::detail {

inline constexpr std::int32_t floatsperline = 16;

// The first `lines` cache lines of floats from .. from+count-1.
inline void prefetchlines(const float* from, std::int32_t count, std::int32_t lines) {
  for (std::int32_t i = 0; i < std::min(count, lines * floatsperline); i += floatsperline)
    __builtin_prefetch(from + i);
}

}  // namespace vortlindrag::detail
