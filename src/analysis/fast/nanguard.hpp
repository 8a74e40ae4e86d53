// Internal: the guard against signalling NaNs in the matrix.
#pragma once

#include <cstdint>

#include "analysis/matrix.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlindrag::detail {

// True when some element of a is a signalling NaN; looked at on up to
// `threads` threads.
bool holdssignallingnan(const Matrix& a, std::int32_t threads);

}  // namespace vortlindrag::detail
