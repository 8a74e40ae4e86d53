// The largest eigenvalue of a symmetric operator by Lanczos steps with full
// reorthogonalisation, for the condition number of the normal equations.
//
// The largest Ritz value never lies above the largest eigenvalue and climbs
// towards it step by step; how far it may still lie below is estimated from
// its residual and the next Ritz value (residual^2 / gap). Where the top
// eigenvalues lie close together, relative to the spread of the others,
// the climb is slow: the caller then shifts and inverts the operator, which
// pulls the top eigenvalue away from the rest.
#pragma once

#include <Eigen/Dense>
#include <functional>

namespace vortlinprecise {

struct RitzValue {
  double value = 0.0;      // the largest Ritz value
  double shortfall = 0.0;  // how far below the largest eigenvalue it may still lie
  double halfway = 0.0;    // the largest Ritz value of the latest look at or before half the steps
  int steps = 0;
  bool settled = false;  // settledwhen said so, or the steps spanned an invariant subspace
};

// Up to maxsteps steps of x <- apply(x) on vectors of the given size, from
// a fixed start vector without symmetry, looking at the Ritz values every
// lookevery steps and after the last, and stopping at the first look where
// settledwhen(value, shortfall) holds. Apply must map a vector to the
// operator times it, in place. A look costs about as much as a step of a
// small operator: its eigenvalues and vectors of the tridiagonal matrix.
RitzValue largestritzvalue(Eigen::Index size, const std::function<void(Eigen::VectorXd&)>& apply,
                           int maxsteps, int lookevery,
                           const std::function<bool(double, double)>& settledwhen);

}  // namespace vortlinprecise
