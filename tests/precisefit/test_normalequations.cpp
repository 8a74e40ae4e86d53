// The normal equations' solver on systems made to order: a solution only
// where the residual of the system itself certifies it.
#include "precisefit/normalequations.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <ostream>
#include <random>

#include "vortlin/precisefit.hpp"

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


// The inverse of the normal matrix of the weighted sine system at npts
// stations, in angle evenly (cosine spacing) or in y evenly, with twice as
// many terms: the matrix whose largest eigenvalue gives the smallest
// singular value. Made with Eigen alone.
struct SineStations {
  const char* name;
  int npts;
  bool symmetric;
  bool evenlyiny;  // else evenly in angle, whose smallest singular values cluster tighter
};

void PrintTo(const SineStations& c, std::ostream* os) { *os << c.name; }

Eigen::MatrixXd inversenormalmatrix(const SineStations& c) {
  const double last = c.symmetric ? std::numbers::pi / 2.0 : std::numbers::pi;
  Eigen::MatrixXd a(c.npts, 2 * c.npts);
  for (int i = 0; i < c.npts; ++i) {
    const double fraction = (i + 0.5) / c.npts;
    const double theta = c.evenlyiny ? std::acos(c.symmetric ? 1.0 - fraction : 1.0 - 2.0 * fraction)
                                     : last * fraction;
    for (int j = 0; j < a.cols(); ++j) {
      const auto n = static_cast<double>(harmonic(c.symmetric, j + 1));
      a(i, j) = std::sin(n * theta) / std::sqrt(weight(c.symmetric, j + 1));
    }
  }
  const Eigen::MatrixXd normal = a * a.transpose();
  const Eigen::MatrixXd linverse = Eigen::MatrixXd(normal.llt().matrixL()).inverse();
  return linverse.transpose() * linverse;
}

double largesteigenvalue(const Eigen::MatrixXd& p) {
  return Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>(p, Eigen::EigenvaluesOnly)
      .eigenvalues()
      .maxCoeff();
}

class InverseNormalMatrix : public ::testing::TestWithParam<SineStations> {};

// The top eigenvalues of these matrices lie within 2e-2 of each other, and
// within 1e-3 for stations evenly in angle (the smallest singular values of
// the system in a tight cluster), where plain iteration settles nothing: the
// shifted steps must give the top one to the rounding of the matrix, as
// Eigen's tridiagonal reduction does.
TEST_P(InverseNormalMatrix, GivesTheLargestEigenvalueInsideTheCluster) {
  Eigen::MatrixXd p = inversenormalmatrix(GetParam());
  const Eigen::VectorXd reference =
      Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>(p, Eigen::EigenvaluesOnly).eigenvalues();
  const double top = reference(reference.size() - 1);
  const double next = reference(reference.size() - 2);
  ASSERT_LT((top - next) / top, GetParam().evenlyiny ? 2e-2 : 1e-3) << "not a cluster";
  const std::optional<double> found = iteratedeigenvalue(p);
  if (!found && !solvenormalequations(Eigen::MatrixXd::Identity(2, 3), Eigen::VectorXd::Ones(2)))
    GTEST_SKIP() << "no LAPACK for the normal equations here";
  ASSERT_TRUE(found.has_value());
  EXPECT_NEAR(*found, top, 1e-12 * top);
}

INSTANTIATE_TEST_SUITE_P(SineSystems, InverseNormalMatrix,
                         ::testing::Values(SineStations{"sym_cosine_300", 300, true, false},
                                           SineStations{"asym_cosine_300", 300, false, false},
                                           SineStations{"sym_cosine_500", 500, true, false},
                                           SineStations{"sym_even_400", 400, true, true},
                                           SineStations{"asym_even_400", 400, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Q diag(eigenvalues) Q^T, Q a random orthogonal matrix.
Eigen::MatrixXd withspectrum(const Eigen::VectorXd& eigenvalues, std::uint32_t seed) {
  std::mt19937 bits(seed);
  const Eigen::MatrixXd q = randomorthogonal(eigenvalues.size(), bits);
  return q * eigenvalues.asDiagonal() * q.transpose();
}

// Eigenvalues 1 / sigma^2, sigma = 1 + gap k^2 above the smallest over the
// first half and rising by decades to 1e6 over the second: the top of a
// 1000-station system's spectrum (gap 1.5e-5) at a size Eigen checks fast.
Eigen::VectorXd clusteredspectrum(Eigen::Index size, double gap) {
  Eigen::VectorXd lambda(size);
  const Eigen::Index half = size / 2;
  for (Eigen::Index k = 0; k < size; ++k) {
    const auto kk = static_cast<double>(k);
    const double sigma = k < half ? 1.0 + gap * kk * kk
                                  : (1.0 + gap * static_cast<double>(half * half)) *
                                        std::pow(10.0, 6.0 * static_cast<double>(k - half + 1) /
                                                           static_cast<double>(size - half));
    lambda(k) = 1.0 / (sigma * sigma);
  }
  return lambda;
}

TEST(InverseNormalMatrix, SettlesAClusterAsTightAsAThousandStationsOnes) {
  Eigen::MatrixXd p = withspectrum(clusteredspectrum(400, 1.5e-5), 11u);
  const double top = largesteigenvalue(p);
  const std::optional<double> found = iteratedeigenvalue(p);
  if (!found && !solvenormalequations(Eigen::MatrixXd::Identity(2, 3), Eigen::VectorXd::Ones(2)))
    GTEST_SKIP() << "no LAPACK for the normal equations here";
  ASSERT_TRUE(found.has_value());
  EXPECT_NEAR(*found, top, 1e-12 * top);
  EXPECT_NEAR(*found, 1.0, 1e-12);
}

// Near either end of the double range the steps' products neither
// overflow nor underflow: the same eigenvalue, scaled.
TEST(InverseNormalMatrix, GivesTheSameEigenvalueNearTheEndsOfTheDoubleRange) {
  for (const double scale : {1e300, 1e-300}) {
    Eigen::MatrixXd p = scale * withspectrum(clusteredspectrum(200, 1.5e-5), 12u);
    const double top = largesteigenvalue(p);
    const std::optional<double> found = iteratedeigenvalue(p);
    if (!found && !solvenormalequations(Eigen::MatrixXd::Identity(2, 3), Eigen::VectorXd::Ones(2)))
      GTEST_SKIP() << "no LAPACK for the normal equations here";
    ASSERT_TRUE(found.has_value()) << scale;
    EXPECT_NEAR(*found / top, 1.0, 1e-12) << scale;
  }
}

// Clusters far tighter than any deck gives: the steps may give up (the
// condition number then takes the direct way), but a value they give is the
// eigenvalue.
TEST(InverseNormalMatrix, GivesTheEigenvalueOrNothingInsideTighterClusters) {
  for (const double gap : {1e-7, 1e-9, 1e-11}) {
    Eigen::MatrixXd p = withspectrum(clusteredspectrum(200, gap), 12u);
    const double top = largesteigenvalue(p);
    const std::optional<double> found = iteratedeigenvalue(p);
    if (found) {
      EXPECT_NEAR(*found / top, 1.0, 1e-12) << gap;
    }
  }
}

// The upper triangle serves for the shifted factor: the lower one, which
// holds the matrix, and its diagonal come back as they went in.
TEST(InverseNormalMatrix, LeavesTheLowerTriangleAsItWas) {
  Eigen::MatrixXd p = withspectrum(clusteredspectrum(200, 1.5e-5), 13u);
  const Eigen::MatrixXd before = p;
  if (!iteratedeigenvalue(p)) GTEST_SKIP() << "the steps did not run through";
  EXPECT_EQ(Eigen::MatrixXd(p.triangularView<Eigen::Lower>()),
            Eigen::MatrixXd(before.triangularView<Eigen::Lower>()));
}

}  // namespace
}  // namespace vortlinprecise
