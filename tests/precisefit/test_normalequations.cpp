// The normal equations' solver on systems made to order: a solution only
// where the residual of the system itself certifies it.
#include "precisefit/normalequations.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace vortlinprecise {
namespace {

// An orthogonal matrix of order n from the QR of a matrix of random entries.
Eigen::MatrixXd randomorthogonal(Eigen::Index n, std::mt19937& bits) {
  Eigen::MatrixXd x(n, n);
  for (Eigen::Index i = 0; i < x.size(); ++i)
    x.data()[i] = static_cast<double>(bits()) / 4294967296.0 - 0.5;
  return Eigen::HouseholderQR<Eigen::MatrixXd>(x).householderQ();
}

// 20 by 40 with singular values 1 but the last, 1/kappa, and the right-hand
// side along that last direction: squaring the system squares kappa, so the
// refined solution misses by about (kappa^2 times the unit roundoff)^3.
struct System {
  Eigen::MatrixXd a;
  Eigen::VectorXd rhs;
};

System onesmallsingularvalue(double kappa) {
  std::mt19937 bits(5u);
  const Eigen::MatrixXd u = randomorthogonal(20, bits);
  const Eigen::MatrixXd v = randomorthogonal(40, bits);
  Eigen::MatrixXd sigma = Eigen::MatrixXd::Zero(20, 40);
  for (Eigen::Index i = 0; i < 20; ++i) sigma(i, i) = i == 19 ? 1.0 / kappa : 1.0;
  return {u * sigma * v.transpose(), u.col(19) + 1e-9 * u.col(0)};
}

TEST(NormalEquations, AreKeptOnlyWhereTheResidualCertifiesThem) {
  {
    // Condition 1e3: refinement settles at once, and the condition is a's.
    const System s = onesmallsingularvalue(1e3);
    const auto solution = solvenormalequations(s.a, s.rhs);
    if (!solution) GTEST_SKIP() << "no LAPACK for the normal equations here";
    EXPECT_NEAR(solution->condition, 1e3, 1e-6 * 1e3);
    EXPECT_LT((s.a * solution->u - s.rhs).lpNorm<Eigen::Infinity>(), 1e-12);
  }
  // Condition 1e6 and 1e7, well inside what the condition test lets through:
  // the refined residual is far above rounding, so there is no solution.
  for (const double kappa : {1e6, 1e7}) {
    const System s = onesmallsingularvalue(kappa);
    EXPECT_FALSE(solvenormalequations(s.a, s.rhs).has_value()) << kappa;
  }
}

// A sine system scaled near the bottom of the double range: the inverse of
// its normal matrix is so large that the eigenvalue search works on all of
// its places, and must find them there. No solution or a certified one.
TEST(NormalEquations, ASystemNearTheBottomOfTheRangeGivesNoUncertifiedSolution) {
  for (const double scale : {1e-151, 1e-152, 1e-153}) {
    Eigen::MatrixXd a(20, 40);
    Eigen::VectorXd rhs(20);
    for (Eigen::Index i = 0; i < 20; ++i) {
      const double theta = 1.5707963267948966 * (static_cast<double>(i) + 0.5) / 20.0;
      for (Eigen::Index j = 0; j < 40; ++j) {
        const double n = 2.0 * static_cast<double>(j) + 1.0;
        a(i, j) = scale * std::sin(n * theta) / (n * n);
      }
      rhs(i) = scale * std::sin(theta);
    }
    const auto solution = solvenormalequations(a, rhs);
    if (solution) {
      EXPECT_LE((a * solution->u - rhs).lpNorm<Eigen::Infinity>(),
                1e-12 * rhs.lpNorm<Eigen::Infinity>())
          << scale;
    }
  }
}

}  // namespace
}  // namespace vortlinprecise
