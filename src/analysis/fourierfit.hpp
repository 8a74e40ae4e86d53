// Internal: the bordered matrix of the Fourier fit and its right-hand side,
// for the fit, the factorised system and tests.
#pragma once

#include <cstdint>
#include <span>

#include "analysis/helperthreads.hpp"
#include "analysis/matrix.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlindrag::detail {

// theta(i) = arccos(y(i) * q), q = 2/span rounded once: the stations' angles.
void stationangles(std::span<const float> y, float span, std::span<float> theta);

// rhs(i) = ccl(i) / (4 span) for every element of rhs (ccl at least as long):
// the right-hand side at the stations; the fit's is zero beyond them.
void loads(std::span<const float> ccl, float span, std::span<float> rhs);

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

// The fit's system at the stations y, built and factorised: their angles
// into theta (y's length), the bordered matrix into bmatrix (made, zeros,
// order y's length + terms), its factors and pivots by ludecompose on one
// team of helperthreads(order, ctx.threads), the estimate into *cond. With
// b (the loads at the stations, zeros below), solved for it too, as
// ludecomposeandsolve solves. The single fit and the factorised system both
// build theirs here: the same factors, pivots and estimate, on any number
// of threads.
void buildandfactorise(std::span<const float> y, float span, std::int32_t symloading,
                       std::span<float> theta, Matrix& bmatrix, std::span<std::int32_t> ipvt,
                       float* cond, const Context& ctx, std::span<float>* b);

}  // namespace vortlindrag::detail
