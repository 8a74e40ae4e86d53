// Normal equations by LAPACK: dsyrk forms a a^T, dpotrf factorises it as
// L L^T, dpocon estimates its condition, dpotrs and dgemv solve and refine,
// and dgesdd gives the singular values of L, which are those of a.
#include "precisefit/normalequations.hpp"

#include "vortlin/precisefit.hpp"

#include <cblas.h>
#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace vortlinprecise {

namespace {

// Refinement converges while the condition of a a^T times the unit roundoff
// stays well below one; a a^T of a 1000-station deck is near 1e13.
constexpr double smallestrcond = 1e-15;

// Steps of refinement after the first solve.
constexpr int refinements = 2;

// A residual this small, relative to the loads, is the rounding of the
// double-precision product a u itself.
constexpr double certifiedresidual = 1e-12;

bool fitslapack(Eigen::Index size) {
  return size <= static_cast<Eigen::Index>(std::numeric_limits<lapack_int>::max());
}

// r = rhs - a u.
Eigen::VectorXd residual(const Eigen::MatrixXd& a, const Eigen::VectorXd& u,
                         const Eigen::VectorXd& rhs) {
  Eigen::VectorXd r = rhs;
  const auto m = static_cast<lapack_int>(a.rows()), n = static_cast<lapack_int>(a.cols());
  cblas_dgemv(CblasColMajor, CblasNoTrans, m, n, -1.0, a.data(), m, u.data(), 1, 1.0, r.data(), 1);
  return r;
}

// u += a^T (L L^T)^-1 r.
bool correct(const Eigen::MatrixXd& a, const Eigen::MatrixXd& factor, Eigen::VectorXd r,
             Eigen::VectorXd& u) {
  const auto m = static_cast<lapack_int>(a.rows()), n = static_cast<lapack_int>(a.cols());
  if (LAPACKE_dpotrs(LAPACK_COL_MAJOR, 'L', m, 1, factor.data(), m, r.data(), m) != 0) {
    return false;
  }
  cblas_dgemv(CblasColMajor, CblasTrans, m, n, 1.0, a.data(), m, r.data(), 1, 1.0, u.data(), 1);
  return true;
}

// Largest over smallest singular value of the lower triangle L of factor,
// which are those of a, since L L^T = a a^T. The small ones lie in a tight
// cluster (2e-4 apart at 300 stations), so no iteration on L L^T settles
// them; the eigenvalues of a a^T itself would lose four digits of them at
// 1000 stations where the singular values of L keep nine.
double triangularcondition(const Eigen::MatrixXd& factor) {
  Eigen::MatrixXd l = factor.triangularView<Eigen::Lower>();
  const auto m = static_cast<lapack_int>(l.rows());
  Eigen::VectorXd sigma(l.rows());
  if (LAPACKE_dgesdd(LAPACK_COL_MAJOR, 'N', m, m, l.data(), m, sigma.data(), nullptr, 1, nullptr,
                     1) != 0) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  const double smallest = sigma(sigma.size() - 1);
  return smallest > 0.0 ? sigma(0) / smallest : std::numeric_limits<double>::infinity();
}

}  // namespace

void setlapackthreads(int threads) { openblas_set_num_threads(std::max(threads, 1)); }

std::optional<NormalSolution> solvenormalequations(const Eigen::MatrixXd& a,
                                                   const Eigen::VectorXd& rhs) {
  if (a.rows() == 0 || a.rows() > a.cols() || !fitslapack(a.size())) return std::nullopt;
  const auto m = static_cast<lapack_int>(a.rows()), n = static_cast<lapack_int>(a.cols());

  Eigen::MatrixXd factor = Eigen::MatrixXd::Zero(a.rows(), a.rows());
  cblas_dsyrk(CblasColMajor, CblasLower, CblasNoTrans, m, n, 1.0, a.data(), m, 0.0, factor.data(),
              m);
  const double norm = LAPACKE_dlansy(LAPACK_COL_MAJOR, '1', 'L', m, factor.data(), m);
  if (LAPACKE_dpotrf(LAPACK_COL_MAJOR, 'L', m, factor.data(), m) != 0) return std::nullopt;
  double rcond = 0.0;
  if (LAPACKE_dpocon(LAPACK_COL_MAJOR, 'L', m, factor.data(), m, norm, &rcond) != 0 ||
      !(rcond >= smallestrcond)) {
    return std::nullopt;
  }

  NormalSolution solution;
  solution.u = Eigen::VectorXd::Zero(a.cols());
  Eigen::VectorXd r = rhs;
  for (int step = 0; step <= refinements; ++step) {
    if (!correct(a, factor, r, solution.u)) return std::nullopt;
    r = residual(a, solution.u, rhs);
  }
  const double scale = std::max(rhs.lpNorm<Eigen::Infinity>(), std::numeric_limits<double>::min());
  if (!(r.lpNorm<Eigen::Infinity>() <= certifiedresidual * scale)) return std::nullopt;

  solution.condition = triangularcondition(factor);
  return solution;
}

}  // namespace vortlinprecise
