// Induced angle and moments of loadings known in closed form, and every
// closed form against quadrature of the loading the coefficients rebuild.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <ostream>
#include <vector>

#include "vortlin/precisefit.hpp"
#include "vortlin/spanwise.hpp"

namespace vortlinprecise {
namespace {

using std::numbers::pi;

constexpr double span = 10.0;
constexpr double sref = 20.0;
constexpr double aspectratio = span * span / sref;

// Composite Simpson's rule over [a, b] with 2 * 2000 panels.
double simpson(const std::function<double(double)>& f, double a, double b) {
  const int panels = 4000;
  const double h = (b - a) / panels;
  double sum = f(a) + f(b);
  for (int k = 1; k < panels; ++k) sum += (k % 2 == 1 ? 4.0 : 2.0) * f(a + k * h);
  return sum * h / 3.0;
}

// Integrals over y of g(y) ccl(y) for y in a part of the span, taken in the
// angle (dy = -(span/2) sin theta dtheta) so the tips' square roots vanish.
double overspan(const std::vector<double>& coeff, bool symmetric, double from, double to,
                const std::function<double(double, double)>& g) {
  return simpson(
      [&](double theta) {
        const double y = span / 2 * std::cos(theta);
        return g(y, seriesloading(coeff, span, symmetric, y)) * span / 2 * std::sin(theta);
      },
      from, to);
}

TEST(InducedAngle, IsConstantForTheEllipticLoading) {
  const std::vector<double> coeff{0.05, 0.0, 0.0};
  const double cl = liftcoefficient(coeff, aspectratio);
  for (double eta : {1.0, 0.999, 0.5, 0.0, -0.3, -1.0}) {
    EXPECT_NEAR(inducedangle(coeff, true, eta), cl / (pi * aspectratio), 1e-15) << eta;
    EXPECT_NEAR(inducedangle(coeff, false, eta), cl / (pi * aspectratio), 1e-15) << eta;
  }
}

TEST(InducedAngle, IsTheSeriesOverSinThetaWithTheLimitAtTheTips) {
  // Harmonics 1, 2, 3 (all) or 1, 3, 5 (odd).
  const std::vector<double> coeff{0.03, -0.01, 0.004};
  for (const bool symmetric : {true, false}) {
    auto direct = [&](double theta) {
      double sum = 0.0;
      for (std::size_t j = 0; j < coeff.size(); ++j) {
        const double n = static_cast<double>(harmonic(symmetric, static_cast<int>(j) + 1));
        sum += n * coeff[j] * std::sin(n * theta) / std::sin(theta);
      }
      return sum;
    };
    for (double theta : {0.2, 1.0, pi / 2, 2.5, 3.1}) {
      EXPECT_NEAR(inducedangle(coeff, symmetric, std::cos(theta)), direct(theta), 1e-14);
    }
    double right = 0.0, left = 0.0;
    for (std::size_t j = 0; j < coeff.size(); ++j) {
      const double n = static_cast<double>(harmonic(symmetric, static_cast<int>(j) + 1));
      right += n * n * coeff[j];
      left += (static_cast<int>(n) % 2 == 1 ? 1.0 : -1.0) * n * n * coeff[j];
    }
    EXPECT_NEAR(inducedangle(coeff, symmetric, 1.0), right, 1e-15);
    EXPECT_NEAR(inducedangle(coeff, symmetric, -1.0), left, 1e-15);
    EXPECT_NEAR(inducedangle(coeff, symmetric, 1.0 - 1e-9), right, 1e-9);
  }
  EXPECT_TRUE(std::isnan(inducedangle(coeff, true, 1.01)));
}

TEST(InducedAngle, TimesTheLoadIntegratesToTheInducedDrag) {
  // CD = (1 / sref) integral over the span of ccl alpha_i dy.
  const std::vector<double> coeff{0.03, -0.01, 0.004, 0.002};
  const double drag = overspan(coeff, false, 0.0, pi,
                               [&](double y, double ccl) {
                                 return ccl * inducedangle(coeff, false, 2 * y / span);
                               }) /
                      sref;
  EXPECT_NEAR(drag, induceddrag(coeff, false, aspectratio), 1e-12);
}

TEST(Moments, OfTheEllipticLoadingAreKnown) {
  const std::vector<double> coeff{0.05, 0.0, 0.0};
  const double cl = liftcoefficient(coeff, aspectratio);
  const Moments m = spanmoments(coeff, true, aspectratio);
  EXPECT_NEAR(m.rightcentre, 4.0 / (3.0 * pi), 1e-15);
  EXPECT_NEAR(m.leftcentre, 4.0 / (3.0 * pi), 1e-15);
  // Half the lift at 4 / (3 pi) of the half span: CL / (3 pi).
  EXPECT_NEAR(m.rightbending, cl / (3.0 * pi), 1e-15);
  EXPECT_NEAR(m.leftbending, m.rightbending, 1e-15);
  EXPECT_EQ(m.rolling, 0.0);
  EXPECT_EQ(m.yawing, 0.0);
}

TEST(Moments, OfAPureSinTwoThetaLoadingRollTheWing) {
  // ccl = 4 span c2 sin 2 theta: up on the right, down on the left, no lift.
  const double c2 = 0.01;
  const std::vector<double> coeff{0.0, c2};
  const Moments m = spanmoments(coeff, false, aspectratio);
  EXPECT_NEAR(m.rolling, -pi * aspectratio * c2 / 4.0, 1e-16);
  EXPECT_LT(m.rolling, 0.0);  // the right wing rises
  EXPECT_NEAR(m.rightbending, aspectratio / 2 * c2 * pi / 4, 1e-16);
  EXPECT_NEAR(m.leftbending, -m.rightbending, 1e-16);
  // Each half's centre: (pi/4) / (2 * 2/3) of the half span.
  EXPECT_NEAR(m.rightcentre, 3.0 * pi / 16.0, 1e-15);
  EXPECT_NEAR(m.leftcentre, 3.0 * pi / 16.0, 1e-15);
  EXPECT_EQ(m.yawing, 0.0);  // harmonic 2 alone has no neighbour
}

struct MomentCase {
  const char* name;
  bool symmetric;
  std::vector<double> coeff;
};

void PrintTo(const MomentCase& c, std::ostream* os) { *os << c.name; }

class ClosedForms : public ::testing::TestWithParam<MomentCase> {};

TEST_P(ClosedForms, MatchQuadratureOfTheRebuiltLoading) {
  const MomentCase& c = GetParam();
  const Moments m = spanmoments(c.coeff, c.symmetric, aspectratio);
  auto load = [](double, double ccl) { return ccl; };
  auto arm = [](double y, double ccl) { return std::abs(y) * ccl; };
  const double rightlift = overspan(c.coeff, c.symmetric, 0.0, pi / 2, load);
  const double leftlift = overspan(c.coeff, c.symmetric, pi / 2, pi, load);
  const double rightmoment = overspan(c.coeff, c.symmetric, 0.0, pi / 2, arm);
  const double leftmoment = overspan(c.coeff, c.symmetric, pi / 2, pi, arm);
  EXPECT_NEAR(m.rightcentre, rightmoment / rightlift / (span / 2), 1e-10);
  EXPECT_NEAR(m.leftcentre, leftmoment / leftlift / (span / 2), 1e-10);
  EXPECT_NEAR(m.rightbending, rightmoment / (sref * span), 1e-12);
  EXPECT_NEAR(m.leftbending, leftmoment / (sref * span), 1e-12);
  // Rolling moment, right wing down: minus the moment of the lift about x.
  const double roll =
      -overspan(c.coeff, c.symmetric, 0.0, pi, [](double y, double ccl) { return y * ccl; });
  EXPECT_NEAR(m.rolling, roll / (sref * span), 1e-12);
  // Yawing moment, nose right: the induced drag on the right wing pushes it.
  const double yaw = overspan(c.coeff, c.symmetric, 0.0, pi, [&](double y, double ccl) {
    return y * ccl * inducedangle(c.coeff, c.symmetric, 2 * y / span);
  });
  EXPECT_NEAR(m.yawing, yaw / (sref * span), 1e-12);
  // Both halves together carry the lift.
  EXPECT_NEAR((rightlift + leftlift) / sref, liftcoefficient(c.coeff, aspectratio), 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Loadings, ClosedForms,
    ::testing::Values(MomentCase{"tapered_symmetric", true, {0.05, -0.004, 0.0015, -0.0003}},
                      MomentCase{"rolling_asymmetric", false, {0.05, 0.008, -0.004, 0.002, 0.0007}},
                      MomentCase{"aileron_asymmetric",
                                 false,
                                 {0.04, -0.006, 0.003, 0.004, -0.001, -0.002, 0.0005}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vortlinprecise
