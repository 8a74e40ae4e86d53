// The lifting-line solution against closed forms, an independent discrete
// solution, itself at other resolutions and the other symmetry, and its
// own equation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "vortlin/wing.hpp"
#include "wings.hpp"

namespace {

using vortlinwing::Resolution;
using vortlinwing::Solution;
using vortlinwing::Wing;
using vortlinwing::WingSystem;
constexpr double pi = std::numbers::pi;

Resolution atpoints(std::int64_t points) {
  Resolution resolution;
  resolution.points = points;
  return resolution;
}

// --- The elliptic planform: the elliptic loading, e = 1 and
// CL_alpha = a0 / (1 + a0 / (pi AR)), at any resolution that sees it.
struct EllipticCase {
  double span, root, a0;
  std::int64_t points;
};

class EllipticPlanform : public testing::TestWithParam<EllipticCase> {};

TEST_P(EllipticPlanform, HasTheEllipticLoadingAndLiftSlope) {
  const EllipticCase c = GetParam();
  const WingSystem system(wingtest::elliptic(c.span, c.root, c.a0, c.points), atpoints(c.points));
  const double alpha = 4.0 * pi / 180;
  const Solution solution = system.solve(4.0);
  // The ellipse's aspect ratio; the solution's area and aspect ratio are the
  // tables' (straight between stations), a little short of the ellipse's.
  const double aspectratio = 4 * c.span / (pi * c.root);
  const double ellipticlift = c.a0 / (1 + c.a0 / (pi * aspectratio)) * alpha;
  const double coeff1 = ellipticlift / (pi * aspectratio);
  EXPECT_NEAR(solution.e, 1.0, 1e-9);
  ASSERT_EQ(solution.coeff.size(), static_cast<std::size_t>(c.points));
  EXPECT_NEAR(solution.coeff[0], coeff1, 1e-9 * coeff1);
  for (std::size_t j = 1; j < solution.coeff.size(); ++j) EXPECT_NEAR(solution.coeff[j], 0.0, 1e-13) << j;
  EXPECT_NEAR(system.clalpha() * solution.area, ellipticlift / alpha * pi * c.root * c.span / 4,
              1e-9 * c.a0 * solution.area);
  EXPECT_NEAR(solution.cl, system.clalpha() * alpha, 1e-12);
  EXPECT_LT(solution.area, pi * c.root * c.span / 4);
  // The load is elliptic, the section cl the same everywhere (the tip's
  // limit included), the induced angle coeff(1) radians everywhere.
  const std::vector<double> y = {0.0, 0.3 * c.span / 2, 0.77 * c.span / 2, 0.999 * c.span / 2, c.span / 2};
  const vortlinwing::Distribution d = system.distribution(solution, y);
  for (std::size_t k = 0; k < y.size(); ++k) {
    const double eta = 2 * y[k] / c.span;
    EXPECT_NEAR(d.ccl[k], 4 * c.span * coeff1 * std::sqrt(1 - eta * eta), 1e-9) << y[k];
    EXPECT_NEAR(d.inducedangle[k], coeff1 * 180 / pi, 1e-9) << y[k];
  }
  for (std::size_t k : {0, 4}) EXPECT_NEAR(d.sectioncl[k], 4 * c.span * coeff1 / c.root, 1e-9) << y[k];
}

INSTANTIATE_TEST_SUITE_P(Planforms, EllipticPlanform,
                         testing::Values(EllipticCase{10.0, 2.0, 2 * pi, 64},
                                         EllipticCase{24.0, 1.5, 2 * pi, 128},
                                         EllipticCase{6.0, 1.2, 5.7, 32}));

// --- A rectangular wing's induced-drag factor delta (e = 1 / (1 + delta)).
// The reference is the same equation solved another way in the test: the
// load held constant on each of n strips with cosine-spaced edges, each
// edge shedding a trailing vortex of the jump in load, the induced angle at
// each strip's middle (in theta) from those vortices, the section's lift
// there, and the plain elimination of that system; then CL and CDi summed
// over the strips. It converges to the lifting-line values as n grows; the
// two resolutions bound the difference.
struct StripSolution {
  double cl = 0.0, cdi = 0.0;
};

std::vector<double> eliminated(std::vector<std::vector<double>> a, std::vector<double> b) {
  const std::size_t n = b.size();
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t pivot = k;
    for (std::size_t i = k + 1; i < n; ++i)
      if (std::fabs(a[i][k]) > std::fabs(a[pivot][k])) pivot = i;
    std::swap(a[k], a[pivot]);
    std::swap(b[k], b[pivot]);
    for (std::size_t i = k + 1; i < n; ++i) {
      const double f = a[i][k] / a[k][k];
      for (std::size_t j = k; j < n; ++j) a[i][j] -= f * a[k][j];
      b[i] -= f * b[k];
    }
  }
  std::vector<double> x(n);
  for (std::size_t k = n; k-- > 0;) {
    double sum = b[k];
    for (std::size_t j = k + 1; j < n; ++j) sum -= a[k][j] * x[j];
    x[k] = sum / a[k][k];
  }
  return x;
}

StripSolution strips(double span, double chord, double a0, double alpha, std::size_t n) {
  std::vector<double> edge(n + 1), middle(n), width(n);
  for (std::size_t k = 0; k <= n; ++k) edge[k] = -0.5 * span * std::cos(pi * k / n);
  for (std::size_t i = 0; i < n; ++i) {
    middle[i] = -0.5 * span * std::cos(pi * (i + 0.5) / n);
    width[i] = edge[i + 1] - edge[i];
  }
  // induced(i, j): the induced angle at strip i of a unit load on strip j,
  // whose edges shed +1 (left) and -1 (right): (1 / 8 pi) sum jump / (y - edge).
  const auto induced = [&](std::size_t i, std::size_t j) {
    return (1.0 / (middle[i] - edge[j]) - 1.0 / (middle[i] - edge[j + 1])) / (8 * pi);
  };
  std::vector<std::vector<double>> a(n, std::vector<double>(n));
  std::vector<double> b(n, chord * a0 * alpha);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) a[i][j] = (i == j ? 1.0 : 0.0) + chord * a0 * induced(i, j);
  const std::vector<double> ccl = eliminated(a, b);
  StripSolution solution;
  const double area = span * chord;
  for (std::size_t i = 0; i < n; ++i) {
    double angle = 0.0;
    for (std::size_t j = 0; j < n; ++j) angle += induced(i, j) * ccl[j];
    solution.cl += ccl[i] * width[i] / area;
    solution.cdi += ccl[i] * angle * width[i] / area;
  }
  return solution;
}

double deltaof(double cl, double cdi, double aspectratio) { return pi * aspectratio * cdi / (cl * cl) - 1; }

class RectangularWing : public testing::TestWithParam<double> {};

TEST_P(RectangularWing, HasTheClassicalInducedDragFactor) {
  const double aspectratio = GetParam(), chord = 1.5, span = aspectratio * chord;
  const WingSystem system(wingtest::rectangular(aspectratio));
  ASSERT_TRUE(system.converged());
  const Solution solution = system.solve(5.0);
  const double delta = 1 / solution.e - 1;
  const StripSolution coarse = strips(span, chord, 2 * pi, 5.0 * pi / 180, 200);
  const StripSolution fine = strips(span, chord, 2 * pi, 5.0 * pi / 180, 400);
  const double finedelta = deltaof(fine.cl, fine.cdi, aspectratio);
  const double spread = std::fabs(finedelta - deltaof(coarse.cl, coarse.cdi, aspectratio));
  EXPECT_NEAR(delta, finedelta, 2 * spread + 2e-6) << "strips: " << finedelta << " +- " << spread;
  EXPECT_NEAR(solution.cl, fine.cl, 2e-3 * fine.cl);
  // delta grows with the aspect ratio, 0.028 at 4 to 0.086 at 10 (the
  // strips give these to 1e-6, their change from 200 to 400 strips 3e-6).
  EXPECT_GT(delta, 0.02);
  EXPECT_LT(delta, 0.09);
}

INSTANTIATE_TEST_SUITE_P(AspectRatios, RectangularWing, testing::Values(4.0, 6.0, 8.0, 10.0));

}  // namespace
