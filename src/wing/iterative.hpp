// The collocated equation over the whole span, for many points: solved by
// conjugate gradients through sine transforms, in N log N a step instead of
// the N^3 of a factorisation.
//
// At the points theta(i) = i pi / (M + 1), i = 1..M, with the harmonics
// 1..M, the sines S(i, n) = sin(n theta(i)) are the sine transform, and
// S S = (M + 1)/2 I. With x = S coeff (the loads over 4 span at the points),
// the equation divided by mu is
//   (K + D) x = rhs / mu,   K = S diag(n) S^-1,   D = diag(sin theta / mu),
// K symmetric positive definite (S is symmetric) and D positive: conjugate
// gradients apply, and K^-1 = S diag(1/n) S^-1, as cheap as K, makes a
// preconditioner that leaves I + K^-1 D, whose eigenvalues gather at 1.
#pragma once

#include <Eigen/Dense>
#include <optional>

namespace vortlinwing {

// The series coeff (harmonics 1..M) solving the equation for each column of
// rhs (the right-hand sides before division by mu); mu and sine are the
// points' mu and sin theta. None where the iterations do not settle.
std::optional<Eigen::MatrixXd> solvebytransforms(const Eigen::VectorXd& mu, const Eigen::VectorXd& sine,
                                                 const Eigen::MatrixXd& rhs);

}  // namespace vortlinwing
