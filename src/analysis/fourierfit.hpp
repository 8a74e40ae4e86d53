// Internal: the bordered matrix of the Fourier fit, exposed for tests.
#pragma once

#include <cstdint>
#include <span>

#include "analysis/helperthreads.hpp"
#include "analysis/matrix.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlindrag::detail {

// Touch every page of a newly made matrix over the team, so that the system
// fills its fresh pages in on every thread at once.
void touchpages(HelperTeam& team, Matrix& bmatrix);

// Fill the order npts+nterms matrix (zeros on entry) of the fit at the
// stations' angles theta: zero upper left, S(i, j) = sin(n(j) theta(i))
// upper right, its transpose lower left, the weights on the lower right
// diagonal. The elements are shared out over up to `threads` threads; any
// number gives the same matrix.
void borderedmatrix(std::span<const float> theta, std::int32_t nterms, std::int32_t symloading,
                    std::int32_t threads, Matrix& bmatrix);
void borderedmatrix(std::span<const float> theta, std::int32_t nterms, std::int32_t symloading,
                    HelperTeam& team, Matrix& bmatrix);

}  // namespace vortlindrag::detail
