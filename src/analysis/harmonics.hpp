// Internal: the harmonic number of a coefficient, one mapping for the fit,
// the drag and the rebuilt loading.
#pragma once

#include <cstdint>

namespace vortlindrag::detail {

// n(j) = 2j - 1 with the symmetric flag set (any nonzero value), j otherwise.
// 64-bit so that no count of coefficients overflows it.
constexpr std::int64_t harmonic(std::int32_t symloading, std::int64_t j) {
  return symloading != 0 ? 2 * j - 1 : j;
}

}  // namespace vortlindrag::detail
