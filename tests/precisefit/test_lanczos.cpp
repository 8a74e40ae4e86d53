// The Lanczos steps behind the condition number, on diagonal operators whose
// eigenvalues are known: an isolated top settles at once, a tight cluster at
// the top does not (and must not say it has), an invariant subspace ends the
// steps with exact values.
#include "precisefit/lanczos.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vortlinprecise {
namespace {

// x <- diag(d) x.
auto diagonaloperator(const Eigen::VectorXd& d) {
  return [d](Eigen::VectorXd& x) { x = d.cwiseProduct(x); };
}

auto relativelysettled(double tolerance) {
  return [tolerance](double value, double shortfall) { return shortfall <= tolerance * value; };
}

TEST(Lanczos, SettlesAnIsolatedTopEigenvalueToRounding) {
  Eigen::VectorXd d(300);
  d(0) = 10.0;
  d(1) = 5.0;
  for (Eigen::Index i = 2; i < d.size(); ++i) d(i) = 4.0 * static_cast<double>(i) / 300.0;
  const RitzValue found = largestritzvalue(d.size(), diagonaloperator(d), 60, 1,
                                           relativelysettled(1e-13));
  ASSERT_TRUE(found.settled);
  EXPECT_LT(found.steps, 60);
  EXPECT_NEAR(found.value, 10.0, 1e-12 * 10.0);
  EXPECT_LE(found.shortfall, 1e-13 * found.value);
}

// The top of the spectrum of the inverse normal matrix of a 1000-station
// deck: singular values 1 + 1.5e-5 k^2 above the smallest, so eigenvalues
// 3e-5 apart at the top, and a spread of 1e12 below. Forty steps bring the
// Ritz value close but cannot settle it; each one lies below the eigenvalue
// and above the one of half the steps.
TEST(Lanczos, ATightClusterAtTheTopIsNotSaidToBeSettled) {
  Eigen::VectorXd d(400);
  for (Eigen::Index k = 0; k < d.size(); ++k) {
    const double kk = static_cast<double>(k);
    const double sigma = k < 200 ? 1.0 + 1.5e-5 * kk * kk : std::pow(10.0, 6.0 * (kk - 199) / 200);
    d(k) = 1.0 / (sigma * sigma);
  }
  const RitzValue found = largestritzvalue(d.size(), diagonaloperator(d), 40, 8,
                                           relativelysettled(1e-13));
  EXPECT_FALSE(found.settled);
  EXPECT_EQ(found.steps, 40);
  EXPECT_LE(found.value, 1.0 + 1e-15);
  EXPECT_GT(found.value, 0.99);
  EXPECT_LT(found.halfway, found.value);
  EXPECT_GT(found.shortfall, 1e-13);
}

// Three distinct eigenvalues: the third step's new direction vanishes, and
// the Ritz values are then the eigenvalues themselves.
TEST(Lanczos, AnInvariantSubspaceEndsTheStepsWithTheEigenvalue) {
  Eigen::VectorXd d(90);
  for (Eigen::Index i = 0; i < d.size(); ++i) d(i) = 1.0 + static_cast<double>(i % 3);
  const RitzValue found =
      largestritzvalue(d.size(), diagonaloperator(d), 40, 8, relativelysettled(0.0));
  ASSERT_TRUE(found.settled);
  EXPECT_EQ(found.steps, 3);
  EXPECT_NEAR(found.value, 3.0, 1e-14);
  EXPECT_EQ(found.shortfall, 0.0);
}

// As many steps as the operator's order span the whole space: exact.
TEST(Lanczos, StepsAcrossTheWholeSpaceAreExact) {
  for (const Eigen::Index size : {1, 2, 7}) {
    Eigen::VectorXd d(size);
    for (Eigen::Index i = 0; i < size; ++i) d(i) = 1.0 / static_cast<double>(i + 1);
    const RitzValue found =
        largestritzvalue(size, diagonaloperator(d), 40, 8, relativelysettled(0.0));
    ASSERT_TRUE(found.settled) << size;
    EXPECT_EQ(found.steps, size);
    EXPECT_NEAR(found.value, 1.0, 1e-15) << size;
  }
}

TEST(Lanczos, AnOperatorThatGivesNotANumberSettlesNothing) {
  Eigen::VectorXd d = Eigen::VectorXd::Ones(50);
  d(17) = std::numeric_limits<double>::quiet_NaN();
  const RitzValue found = largestritzvalue(d.size(), diagonaloperator(d), 40, 1,
                                           [](double, double) { return true; });
  EXPECT_FALSE(found.settled);
}

}  // namespace
}  // namespace vortlinprecise
