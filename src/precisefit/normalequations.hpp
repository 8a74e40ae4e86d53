// The fast solver of the double-precision fit: the minimum-norm solution of
// a u = rhs through the normal equations (a a^T) v = rhs, u = a^T v.
//
// Squaring the system squares its condition number, so the solution is
// refined against the residual of the unsquared system and kept only when
// that residual certifies it. Where the rows of a are dependent or nearly
// so, there is no answer here and the caller decomposes a instead.
#pragma once

#include <Eigen/Dense>
#include <optional>

namespace vortlinprecise {

struct NormalSolution {
  Eigen::VectorXd u;
  double condition = 0.0;  // 2-norm condition number of a
};

// The solution for a with no more rows than columns and independent rows;
// none when a has more rows than columns, the factorisation breaks down, the
// condition number of a cannot be had or is too large for refinement to
// converge, or the refined residual is not at rounding level.
// Loads LAPACK if it is not loaded yet, so that a caller can do it on a
// thread of its own while it builds the system; the solver would otherwise
// load it on its first call. Safe to call from several threads.
void loadlapack();

// True until the first load has been made (whether or not it found LAPACK).
bool lapackloading();

std::optional<NormalSolution> solvenormalequations(const Eigen::MatrixXd& a,
                                                   const Eigen::VectorXd& rhs);

// The same in two steps, the first of which does not look at rhs, so that
// the loadings at one set of stations share it: the Cholesky factor of a a^T
// (lower triangle) and a's condition number, none where solvenormalequations
// gives none before it looks at rhs; then the refined and certified solution
// for one rhs, none where that one is not certified.
struct NormalFactor {
  Eigen::MatrixXd factor;
  double condition = 0.0;  // 2-norm condition number of a
};

std::optional<NormalFactor> factornormalequations(const Eigen::MatrixXd& a);

// The largest eigenvalue of the symmetric positive definite matrix in the
// lower triangle of p (the inverse of the normal matrix, for the smallest
// singular value), by the Lanczos steps that the condition number tries
// first; p's strict upper triangle is overwritten. None where they do not
// settle it or LAPACK cannot be had: the condition number then turns to a
// direct method.
std::optional<double> iteratedeigenvalue(Eigen::MatrixXd& p);
std::optional<NormalSolution> solvefactored(const Eigen::MatrixXd& a, const NormalFactor& factor,
                                            const Eigen::VectorXd& rhs);

// The solution of a square system for several right-hand sides by LAPACK's
// LU with partial pivoting (dgesv), on the threads the fit gives LAPACK;
// none where LAPACK cannot be had or the matrix is exactly singular. For a
// caller beside the fit (the wing's collocation), which falls back to Eigen.
std::optional<Eigen::MatrixXd> solvesquare(Eigen::MatrixXd a, Eigen::MatrixXd rhs);

}  // namespace vortlinprecise
