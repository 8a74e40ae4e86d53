// Internal: the guard against signalling NaNs in the matrix.
#pragma once

#include <cstdint>

#include "analysis/helperthreads.hpp"
#include "analysis/matrix.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlindrag::detail {

// True when some element of a is a signalling NaN; looked at by the team.
bool holdssignallingnan(const Matrix& a, HelperTeam& team);

}  // namespace vortlindrag::detail
