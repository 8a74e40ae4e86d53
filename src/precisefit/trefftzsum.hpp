// The Trefftz-plane sum of a loading, as vortex-lattice programs take the
// induced drag: the span cut into strips, one about each station, whose
// circulation Gamma = ccl V / 2 is the station's; a trailing vortex at each
// strip edge carries the jump in circulation there; the downwash of all of
// them at the stations gives the induced angle, and the strips' sums give
//   CL  = 1/sref sum_i w_i ccl_i
//   CDi = 1/sref sum_i w_i ccl_i alpha_i,
//   alpha_i = 1/(8 pi) sum_j (ccl_j - ccl_(j-1)) / (p_i - e_j),
// strip i = [e_i, e_(i+1)] of width w_i, p_i the point the downwash is taken
// at. Summed by parts over the jumps, strip j's whole pair of trailing
// vortices acts on point i through
//   alpha_i = 1/(8 pi) sum_j ccl_j (-w_j) / ((p_i - e_j)(p_i - e_(j+1))),
// one product and one quotient with no cancelling pairs, so that CDi is the
// quadratic form ccl^T D ccl with D(i, j) = -w_i w_j / (8 pi sref (p_i -
// e_j)(p_i - e_(j+1))).
//
// Strip edges sit at the midpoints in theta = arccos(2y/span) between
// neighbouring stations (on cosine-spaced stations the sum then converges as
// the square of the spacing; midpoints in y leave it at a few per cent at 40
// stations), the tips are the outer edges. A station on a tip takes its
// downwash at the middle of its strip, not on the tip vortex itself.
//
// A half span of a symmetric loading is mirrored (a station at the root is
// not doubled); stations at one place are one (places.hpp).
#pragma once

#include <Eigen/Dense>
#include <cstddef>
#include <span>
#include <vector>

#include "precisefit/places.hpp"

namespace vortlinprecise {

using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

struct TrefftzSum {
  Places places;    // folded on a mirrored half span
  Eigen::VectorXd lift;  // CL = lift . placeloads
  RowMatrix drag;        // CDi = placeloads^T drag placeloads
};

// The sum over the given stations (indices into y); y within the tips.
TrefftzSum trefftzsum(std::span<const double> y, std::span<const std::size_t> stations,
                      double span, double sref, bool symmetric);

}  // namespace vortlinprecise
