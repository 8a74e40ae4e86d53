// Lanczos steps for the largest eigenvalue: each step applies the operator
// once, orthogonalises the result against every earlier vector twice (so
// that rounding never lets an eigenvalue appear twice), and takes the Ritz
// values of the tridiagonal matrix of the steps so far.
#include "precisefit/lanczos.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace vortlinprecise {

namespace {

// The start: the fractional parts of multiples of the golden ratio, less
// one half, a vector without symmetry; a constant one would miss every
// eigenvector that a mirror symmetry of the stations makes odd.
Eigen::VectorXd startvector(Eigen::Index size) {
  Eigen::VectorXd x(size);
  constexpr double golden = 0.6180339887498949;
  for (Eigen::Index i = 0; i < size; ++i) {
    const double multiple = golden * static_cast<double>(i + 1);
    x(i) = multiple - std::floor(multiple) - 0.5;
  }
  return x / x.norm();
}

// A step whose new direction is this small, relative to the largest
// diagonal of the tridiagonal matrix, has found an invariant subspace: the
// Ritz values are then eigenvalues.
constexpr double invariant = 64.0 * std::numeric_limits<double>::epsilon();

// The largest Ritz value of the steps so far, the tridiagonal matrix of
// diagonal and offdiagonal, and how far it may still lie below the largest
// eigenvalue: next times the last entry of its Ritz vector is its residual.
// False where the tridiagonal eigenvalues cannot be had.
bool look(const Eigen::VectorXd& diagonal, const Eigen::VectorXd& offdiagonal, Eigen::Index steps,
          double next, RitzValue& found) {
  // Eigen's tridiagonal eigensolver squares the entries: they are scaled to
  // about one for it.
  double scale = diagonal.head(steps).cwiseAbs().maxCoeff();
  if (steps > 1) scale = std::max(scale, offdiagonal.head(steps - 1).cwiseAbs().maxCoeff());
  if (!(scale > 0.0) || !std::isfinite(scale)) return false;
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> ritz;
  ritz.computeFromTridiagonal(diagonal.head(steps) / scale, offdiagonal.head(steps - 1) / scale,
                              Eigen::ComputeEigenvectors);
  if (ritz.info() != Eigen::Success) return false;
  const Eigen::Index top = steps - 1;
  found.value = scale * ritz.eigenvalues()(top);
  const double residual = next * std::abs(ritz.eigenvectors()(top, top));
  const double gap = steps > 1 ? found.value - scale * ritz.eigenvalues()(top - 1) : 0.0;
  // residual^2 / gap, in an order that neither overflows nor underflows
  // where the operator's values lie near an end of the double range.
  found.shortfall = gap > 0.0 ? residual * (residual / gap) : residual;
  found.steps = static_cast<int>(steps);
  return std::isfinite(found.value);
}

}  // namespace

RitzValue largestritzvalue(Eigen::Index size, const std::function<void(Eigen::VectorXd&)>& apply,
                           int maxsteps, int lookevery,
                           const std::function<bool(double, double)>& settledwhen) {
  RitzValue found;
  if (size == 0 || maxsteps <= 0) return found;
  const Eigen::Index most = std::min<Eigen::Index>(maxsteps, size);
  Eigen::MatrixXd basis(size, most);
  Eigen::VectorXd diagonal(most), offdiagonal(most);
  std::vector<std::pair<Eigen::Index, double>> looks;  // steps and largest Ritz value of each
  basis.col(0) = startvector(size);
  for (Eigen::Index k = 0; k < most; ++k) {
    Eigen::VectorXd w = basis.col(k);
    apply(w);
    const auto earlier = basis.leftCols(k + 1);
    const Eigen::VectorXd projection = earlier.transpose() * w;
    w.noalias() -= earlier * projection;
    const Eigen::VectorXd again = earlier.transpose() * w;
    w.noalias() -= earlier * again;
    diagonal(k) = projection(k) + again(k);
    const double next = w.stableNorm();  // w.norm() underflows to 0 for values near 1e-160
    if (!std::isfinite(next) || !std::isfinite(diagonal(k))) return found;
    const Eigen::Index steps = k + 1;
    const bool spanned =
        next <= invariant * diagonal.head(steps).cwiseAbs().maxCoeff() || steps == size;
    if (spanned || steps == most || steps % std::max(lookevery, 1) == 0) {
      if (!look(diagonal, offdiagonal, steps, spanned ? 0.0 : next, found)) return found;
      looks.emplace_back(steps, found.value);
      for (const auto& [at, value] : looks) {
        if (2 * at <= steps) found.halfway = value;
      }
      found.settled = spanned || settledwhen(found.value, found.shortfall);
      if (found.settled) return found;
    }
    offdiagonal(k) = next;
    if (steps < most) basis.col(steps) = w / next;
  }
  return found;
}

}  // namespace vortlinprecise
