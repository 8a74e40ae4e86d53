// The double-precision Fourier fit of a span loading.
#include "vortlin/precisefit.hpp"

#include "precisefit/normalequations.hpp"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <numbers>
#include <optional>

namespace vortlinprecise {

namespace {

constexpr double notanumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

using std::numbers::pi;

// theta(i) = arccos(2 y(i) / span); not-a-number beyond the tips.
Eigen::VectorXd stationangles(std::span<const double> y, double span) {
  Eigen::VectorXd theta(static_cast<Eigen::Index>(y.size()));
  for (std::size_t i = 0; i < y.size(); ++i) {
    theta(static_cast<Eigen::Index>(i)) = std::acos(2.0 * y[i] / span);
  }
  return theta;
}

bool allfinite(std::span<const double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

bool fittable(const Loading& loading, const Eigen::VectorXd& theta) {
  return loading.y.size() == loading.ccl.size() && std::isfinite(loading.span) &&
         loading.span != 0.0 && allfinite(loading.ccl) && theta.allFinite();
}

// S W^-1/2: column j holds sin(n(j) theta) / sqrt(w(j)).
Eigen::MatrixXd scaledsystem(const Eigen::VectorXd& theta, std::int32_t nterms, bool symmetric) {
  Eigen::MatrixXd a(theta.size(), nterms);
  for (std::int32_t j = 1; j <= nterms; ++j) {
    const double n = static_cast<double>(harmonic(symmetric, j));
    const double scale = 1.0 / std::sqrt(weight(symmetric, j));
    for (Eigen::Index i = 0; i < theta.size(); ++i) {
      a(i, j - 1) = std::sin(n * theta(i)) * scale;
    }
  }
  return a;
}

// Ratio of the largest to the smallest of the min(rows, columns) singular
// values: infinite when the rows or columns are dependent.
double conditionnumber(const Eigen::MatrixXd& a) {
  if (a.size() == 0) return a.cols() == 0 && a.rows() > 0 ? infinity : 1.0;
  const Eigen::VectorXd sigma = Eigen::BDCSVD<Eigen::MatrixXd>(a).singularValues();
  const double smallest = sigma(sigma.size() - 1);
  return smallest > 0.0 ? sigma(0) / smallest : infinity;
}

double largestresidual(const Loading& loading, std::span<const double> coeff) {
  double largest = 0.0;
  for (std::size_t i = 0; i < loading.y.size(); ++i) {
    const double fitted = seriesloading(coeff, loading.span, loading.symmetric, loading.y[i]);
    largest = std::max(largest, std::abs(fitted - loading.ccl[i]));
  }
  return largest;
}

PreciseFit notanumberfit(std::int32_t nterms, double aspectratio) {
  PreciseFit fit;
  fit.coeff.assign(static_cast<std::size_t>(nterms), notanumber);
  fit.aspectratio = aspectratio;
  fit.cl = fit.cdi = fit.e = notanumber;
  fit.largestresidual = fit.condition = notanumber;
  fit.rank = 0;
  return fit;
}

// Below this many stations the whole decomposition takes less than loading
// LAPACK and starting its threads (about 10 ms; the decomposition of 150
// stations with 300 terms takes about as long).
constexpr Eigen::Index fastfrom = 150;

// coeff = W^-1/2 u.
std::vector<double> unscaled(const Eigen::VectorXd& u, bool symmetric) {
  std::vector<double> coeff(static_cast<std::size_t>(u.size()), 0.0);
  for (std::size_t j = 0; j < coeff.size(); ++j) {
    const auto jj = static_cast<std::int64_t>(j) + 1;
    coeff[j] = u(static_cast<Eigen::Index>(j)) / std::sqrt(weight(symmetric, jj));
  }
  return coeff;
}

// The minimum-norm least-squares u of a u = rhs by the decomposition; the
// coefficients, rank and condition into fit.
void decompose(const Eigen::MatrixXd& a, const Eigen::VectorXd& rhs, bool symmetric,
               PreciseFit& fit) {
  fit.solver = Solver::decomposition;
  fit.condition = conditionnumber(a);
  if (a.size() == 0) {
    fit.coeff.assign(static_cast<std::size_t>(a.cols()), 0.0);
    fit.rank = 0;
    return;
  }
  const Eigen::CompleteOrthogonalDecomposition<Eigen::MatrixXd> cod(a);
  fit.coeff = unscaled(cod.solve(rhs), symmetric);
  fit.rank = cod.rank();
}

// The normal equations where they give a certified answer; their rows are
// then independent, so the rank is the number of stations.
bool solvefast(const Eigen::MatrixXd& a, const Eigen::VectorXd& rhs, bool symmetric,
               PreciseFit& fit) {
  const std::optional<NormalSolution> solution = solvenormalequations(a, rhs);
  if (!solution) return false;
  fit.solver = Solver::normalequations;
  fit.coeff = unscaled(solution->u, symmetric);
  fit.rank = a.rows();
  fit.condition = solution->condition;
  return true;
}

PreciseFit fitloading(const Loading& loading, std::int32_t nterms, Solver solver) {
  const double aspectratio = loading.span * loading.span / loading.sref;
  const Eigen::VectorXd theta = stationangles(loading.y, loading.span);
  if (!fittable(loading, theta)) return notanumberfit(nterms, aspectratio);

  const Eigen::MatrixXd a = scaledsystem(theta, nterms, loading.symmetric);
  Eigen::VectorXd rhs(theta.size());
  for (Eigen::Index i = 0; i < rhs.size(); ++i) {
    rhs(i) = loading.ccl[static_cast<std::size_t>(i)] / (4.0 * loading.span);
  }

  PreciseFit fit;
  const bool fast =
      solver == Solver::normalequations || (solver == Solver::automatic && a.rows() >= fastfrom);
  if (!fast || !solvefast(a, rhs, loading.symmetric, fit)) {
    decompose(a, rhs, loading.symmetric, fit);
  }
  fit.aspectratio = aspectratio;
  fit.cl = liftcoefficient(fit.coeff, aspectratio);
  fit.cdi = induceddrag(fit.coeff, loading.symmetric, aspectratio);
  fit.e = spanefficiency(fit.cl, fit.cdi, aspectratio);
  fit.largestresidual = largestresidual(loading, fit.coeff);
  return fit;
}

}  // namespace

double weight(bool symmetric, std::int64_t j) {
  const double n = static_cast<double>(harmonic(symmetric, j));
  return (n * n) * (n * n) * (symmetric ? pi / 2.0 : pi);
}

PreciseFit precisefit(const Loading& loading, std::int32_t nterms, Solver solver) {
  nterms = std::max<std::int32_t>(nterms, 0);
  try {
    return fitloading(loading, nterms, solver);
  } catch (const std::bad_alloc&) {
    return notanumberfit(0, loading.span * loading.span / loading.sref);
  }
}

double liftcoefficient(std::span<const double> coeff, double aspectratio) {
  return coeff.empty() ? 0.0 : pi * aspectratio * coeff[0];
}

double induceddrag(std::span<const double> coeff, bool symmetric, double aspectratio) {
  double sum = 0.0;
  for (std::size_t j = 0; j < coeff.size(); ++j) {
    const double n = static_cast<double>(harmonic(symmetric, static_cast<std::int64_t>(j) + 1));
    sum += n * coeff[j] * coeff[j];
  }
  return pi * aspectratio * sum;
}

double spanefficiency(double cl, double cdi, double aspectratio) {
  return cl * cl / (pi * aspectratio * cdi);
}

double ellipticdrag(double cl, double aspectratio) { return cl * cl / (pi * aspectratio); }

double seriesloading(std::span<const double> coeff, double span, bool symmetric, double y) {
  const double theta = std::acos(2.0 * y / span);
  double sum = 0.0;
  for (std::size_t j = 0; j < coeff.size(); ++j) {
    const double n = static_cast<double>(harmonic(symmetric, static_cast<std::int64_t>(j) + 1));
    sum += coeff[j] * std::sin(n * theta);
  }
  return 4.0 * span * sum;
}

double ellipticloading(double cl, double span, double sref, double y) {
  const double eta = 2.0 * y / span;
  if (std::isnan(eta)) return notanumber;
  if (std::abs(eta) >= 1.0) return 0.0;
  const double c1 = cl / (pi * span * span / sref);
  return 4.0 * span * c1 * std::sqrt(1.0 - eta * eta);
}

}  // namespace vortlinprecise
