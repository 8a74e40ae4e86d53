// Internal: why the fast elimination's double arithmetic is exact.
#pragma once

#include <cstdint>

namespace vortlindrag::detail {

// The kernels are exact when every product m*s is zero or a multiple of
// 2^-126 below 2^119 (see kernels/portable.cpp). For floats with exponent
// fields em and es that holds when em + es >= 174 and em + es <= 371.
inline constexpr std::int32_t leastproductexponents = 174;
inline constexpr std::int32_t greatestproductexponents = 371;

// A pivot-row value the kernels take: normal and finite.
inline bool normalfinite(std::int32_t exponent) { return exponent >= 1 && exponent <= 254; }

}  // namespace vortlindrag::detail
