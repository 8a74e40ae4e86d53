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
#include "wing/collocation.hpp"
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

namespace {

struct NamedWing {
  const char* name;
  Wing (*make)();
};

std::string wingname(const testing::TestParamInfo<NamedWing>& info) { return info.param.name; }

const auto everywing = testing::Values(NamedWing{"Rectangular", [] { return wingtest::rectangular(); }},
                                       NamedWing{"Tapered", wingtest::tapered},
                                       NamedWing{"Pointed", wingtest::pointed},
                                       NamedWing{"Flapped", wingtest::flapped},
                                       NamedWing{"Ailerons", wingtest::ailerons});

// The deflections a solution of the wing is made with: ten degrees of its
// controls, if it has any.
std::vector<double> tendegrees(const Wing& wing) { return std::vector<double>(wing.controls.size(), 10.0); }

class EveryWing : public testing::TestWithParam<NamedWing> {};

// The resolution chosen has converged: twice the points moves CL by less
// than ten times the tolerance (per radian of the angle, CDi at a few
// degrees somewhat more); and the change from one doubling to the next
// falls as the points grow. The asymmetric wing at 1e-5, which it reaches
// at 8191 points (1e-6 at 32767).
Resolution chosenresolution(const Wing& wing) {
  Resolution resolution;
  if (!wing.symmetric) resolution.tolerance = 1e-5;
  return resolution;
}

TEST_P(EveryWing, ConvergesAsThePointsDouble) {
  const Wing wing = GetParam().make();
  const Resolution resolution = chosenresolution(wing);
  const WingSystem chosen(wing, resolution);
  ASSERT_TRUE(chosen.converged());
  const std::vector<double> deflections = tendegrees(wing);
  const Solution solution = chosen.solve(5.0, deflections);
  const std::int64_t finer = wing.symmetric ? 2 * chosen.points() : 2 * chosen.points() + 1;
  const Solution check = WingSystem(wing, atpoints(finer)).solve(5.0, deflections);
  EXPECT_NEAR(solution.cl, check.cl, 10 * resolution.tolerance * check.cl);
  EXPECT_NEAR(solution.cdi, check.cdi, 100 * resolution.tolerance * check.cdi);
  const auto clat = [&](std::int64_t points) {
    return WingSystem(wing, atpoints(wing.symmetric ? points : 2 * points - 1)).solve(5.0, deflections).cl;
  };
  const double early = std::fabs(clat(128) - clat(64)), late = std::fabs(clat(512) - clat(256));
  EXPECT_LE(late, early / 8 + 1e-13) << early << " then " << late;
}

// The solution satisfies its own equation at the collocation points, with
// the angle and the deflections it was made for: ccl = a0 c (alpha + twist
// - alpha0 - induced angle), the controls' alpha0 included (cells holding a
// jump take the cell's mean, and are left out).
TEST_P(EveryWing, SatisfiesTheEquationAtItsPoints) {
  const Wing wing = GetParam().make();
  const WingSystem system(wing, atpoints(wing.symmetric ? 48 : 95));
  const std::vector<double> deflections = tendegrees(wing);
  const Solution solution = system.solve(3.0, deflections);
  const double unit = 96.0;  // 2 x 48 points, or 95 + 1
  std::vector<double> y;
  for (int i = 1; i <= system.points(); ++i) {
    const double theta = pi * i / unit, at = 0.5 * wing.span * std::cos(theta);
    bool nearjump = false;
    for (std::size_t k = 1; k < wing.y.size(); ++k)
      if (wing.y[k] == wing.y[k - 1] && std::fabs(std::acos(2 * wing.y[k] / wing.span) - theta) < pi / unit)
        nearjump = true;
    if (!nearjump) y.push_back(at);
  }
  const vortlinwing::Distribution d = system.distribution(solution, y);
  for (std::size_t i = 0; i < y.size(); ++i) {
    const double at = wing.symmetric ? std::fabs(y[i]) : y[i];
    // The tables between their stations, by hand.
    std::size_t k = 1;
    while (wing.y[k] < at) ++k;
    const double t = (at - wing.y[k - 1]) / (wing.y[k] - wing.y[k - 1]);
    const auto table = [&](const std::vector<double>& v) { return v[k - 1] + t * (v[k] - v[k - 1]); };
    double angle = 3.0 + table(wing.twist) - table(wing.zeroliftangle) - d.inducedangle[i];
    for (std::size_t c = 0; c < wing.controls.size(); ++c)
      angle -= deflections[c] * table(wing.controls[c].alpha0perdegree);
    EXPECT_NEAR(d.ccl[i], table(wing.liftslope) * table(wing.chord) * angle * pi / 180, 1e-11) << y[i];
    EXPECT_NEAR(d.sectioncl[i], d.ccl[i] / table(wing.chord), 1e-11) << y[i];
  }
}

// One factorisation for every angle: a sweep is the single solves, to the
// bit; CL is linear in the angle through the zero-lift angle; every
// loading is the basic one plus CL times the additional one.
TEST_P(EveryWing, IsLinearInTheAngle) {
  const Wing wing = GetParam().make();
  const WingSystem system(wing, atpoints(wing.symmetric ? 128 : 255));
  const std::vector<double> alphas = {-4.0, 0.0, 0.5, 3.0, 7.25, 12.0};
  const std::vector<Solution> sweep = system.solve(alphas);
  const Solution basic = system.basic(), additional = system.additional();
  EXPECT_NEAR(basic.cl, 0.0, 1e-14);
  EXPECT_NEAR(additional.cl, 1.0, 1e-14);
  ASSERT_EQ(sweep.size(), alphas.size());
  for (std::size_t k = 0; k < alphas.size(); ++k) {
    const Solution single = system.solve(alphas[k]);
    EXPECT_EQ(sweep[k].coeff, single.coeff);
    EXPECT_EQ(sweep[k].cl, single.cl);
    EXPECT_EQ(sweep[k].cdi, single.cdi);
    EXPECT_NEAR(single.cl, system.clalpha() * (alphas[k] - system.alphazerolift()) * pi / 180, 1e-13);
    for (std::size_t j = 0; j < single.coeff.size(); ++j)
      EXPECT_NEAR(single.coeff[j], basic.coeff[j] + single.cl * additional.coeff[j], 1e-15);
  }
}

// The two ways of solving the collocated equation, a factorisation of its
// matrix and conjugate gradients through sine transforms, give the same
// series for every right-hand side.
TEST_P(EveryWing, SolvesAlikeByFactorisationAndByTransforms) {
  const Wing wing = GetParam().make();
  for (const std::int64_t points : {wing.symmetric ? 64 : 127, wing.symmetric ? 300 : 511}) {
    using vortlinwing::Method;
    const vortlinwing::Columns factorised = vortlinwing::solvecolumns(wing, points, Method::factorisation);
    const vortlinwing::Columns transformed = vortlinwing::solvecolumns(wing, points, Method::transforms);
    ASSERT_EQ(factorised.perradian.size(), static_cast<std::size_t>(points));
    ASSERT_EQ(transformed.perradian.size(), static_cast<std::size_t>(points));
    ASSERT_EQ(transformed.controls.size(), wing.controls.size());
    for (std::size_t j = 0; j < factorised.perradian.size(); ++j) {
      EXPECT_NEAR(transformed.perradian[j], factorised.perradian[j], 1e-14) << points << " " << j;
      EXPECT_NEAR(transformed.own[j], factorised.own[j], 1e-14) << points << " " << j;
      for (std::size_t k = 0; k < wing.controls.size(); ++k)
        EXPECT_NEAR(transformed.controls[k][j], factorised.controls[k][j], 1e-14) << points << " " << j;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Wings, EveryWing, everywing, wingname);

// The same wing over the whole span, its tables mirrored.
Wing mirrored(const Wing& half) {
  Wing whole = half;
  whole.symmetric = false;
  const auto mirror = [&](const std::vector<double>& v, double sign) {
    std::vector<double> out;
    for (std::size_t k = v.size(); k-- > 0;) out.push_back(sign * v[k]);
    out.insert(out.end(), v.begin() + 1, v.end());
    return out;
  };
  whole.y = mirror(half.y, -1.0);
  whole.chord = mirror(half.chord, 1.0);
  whole.twist = mirror(half.twist, 1.0);
  whole.liftslope = mirror(half.liftslope, 1.0);
  whole.zeroliftangle = mirror(half.zeroliftangle, 1.0);
  return whole;
}

class SymmetricWing : public testing::TestWithParam<NamedWing> {};

// Solved over the whole span on the mirrored points, a symmetric wing has
// the same odd harmonics and no even ones.
TEST_P(SymmetricWing, SolvesAlikeOverTheWholeSpan) {
  const Wing half = GetParam().make();
  const Solution symmetric = WingSystem(half, atpoints(64)).solve(4.0);
  const WingSystem wholesystem(mirrored(half), atpoints(127));
  const Solution whole = wholesystem.solve(4.0);
  ASSERT_EQ(whole.coeff.size(), 127u);
  for (std::size_t j = 0; j < 64; ++j) EXPECT_NEAR(whole.coeff[2 * j], symmetric.coeff[j], 1e-13) << j;
  for (std::size_t j = 0; j < 63; ++j) EXPECT_NEAR(whole.coeff[2 * j + 1], 0.0, 1e-13) << j;
  EXPECT_NEAR(whole.cl, symmetric.cl, 1e-12);
  EXPECT_NEAR(whole.cdi, symmetric.cdi, 1e-13);
  EXPECT_NEAR(whole.area, symmetric.area, 1e-12);
  EXPECT_NEAR(whole.rollingmoment, 0.0, 1e-13);
  // And chosen by doubling, each its own way, within the tolerance.
  Resolution resolution;
  resolution.tolerance = 1e-5;
  const Solution chosenhalf = WingSystem(half, resolution).solve(4.0);
  const Solution chosenwhole = WingSystem(mirrored(half), resolution).solve(4.0);
  EXPECT_NEAR(chosenwhole.cl, chosenhalf.cl, 1e-4 * chosenhalf.cl);
}

INSTANTIATE_TEST_SUITE_P(Wings, SymmetricWing,
                         testing::Values(NamedWing{"Rectangular", [] { return wingtest::rectangular(); }},
                                         NamedWing{"Tapered", wingtest::tapered},
                                         NamedWing{"Flapped", wingtest::flapped}),
                         wingname);

// A flap's jump: point collocation would move the jump by whole spacings
// (CL converging as 1 / points, unevenly); the cell's mean moves it
// smoothly, and CL and CDi converge about as 1 / points^2.
TEST(FlapJump, ConvergesAsTheSquareOfTheSpacing) {
  const Wing wing = wingtest::flapped();
  const Solution reference = WingSystem(wing, atpoints(2048)).solve(5.0);
  const auto error = [&](std::int64_t points) {
    const Solution solution = WingSystem(wing, atpoints(points)).solve(5.0);
    return std::pair{std::fabs(solution.cl - reference.cl) / reference.cl,
                     std::fabs(solution.cdi - reference.cdi) / reference.cdi};
  };
  const auto [cl64, cd64] = error(64);
  const auto [cl512, cd512] = error(512);
  // Eight times the points: 1/64 of the error for 1 / points^2, 1/8 for 1 / points.
  EXPECT_LT(cl512, cl64 / 20) << cl64 << " then " << cl512;
  EXPECT_LT(cd512, cd64 / 20) << cd64 << " then " << cd512;
  EXPECT_LT(cl512, 1e-6);
  EXPECT_LT(cd512, 5e-5);
}

// The rolling moment against the load's moment summed over the span.
TEST(RollingMoment, IsTheLoadsMomentAboutTheRoot) {
  const Wing wing = wingtest::ailerons();
  const WingSystem system(wing, atpoints(511));
  const Solution solution = system.solve(3.0, std::vector<double>{10.0});
  std::vector<double> y;
  const int n = 4000;
  for (int k = 0; k <= n; ++k) y.push_back(-0.5 * wing.span * std::cos(pi * k / n));
  const vortlinwing::Distribution d = system.distribution(solution, y);
  double moment = 0.0;
  for (int k = 1; k <= n; ++k)
    moment += 0.5 * (d.ccl[k] * y[k] + d.ccl[k - 1] * y[k - 1]) * (y[k] - y[k - 1]);
  const double expected = -moment / (solution.area * wing.span);
  EXPECT_NEAR(solution.rollingmoment, expected, 1e-5 * std::fabs(expected));
  // The left aileron's zero-lift angle rises, the left wing loses lift: the
  // right wing goes up, a negative moment.
  EXPECT_LT(solution.rollingmoment, -1e-3);
}

// cl_max is first reached where stall() says, at its angle: no section's cl
// is above it there, and the one at its station is at it.
struct StallCase {
  const char* name;
  Wing (*make)();
  double clmax;
  double lo, hi;  // where, as fractions of the half span
};

class Stall : public testing::TestWithParam<StallCase> {};

TEST_P(Stall, IsWhereTheFirstSectionReachesClMax) {
  const StallCase c = GetParam();
  const Wing wing = c.make();
  const WingSystem system(wing);
  const vortlinwing::Stall stall = system.stall(c.clmax);
  EXPECT_GE(stall.y, c.lo * wing.span / 2);
  EXPECT_LE(stall.y, c.hi * wing.span / 2);
  const Solution atstall = system.solve(stall.alpha);
  EXPECT_NEAR(atstall.cl, stall.cl, 1e-9);
  std::vector<double> y;
  for (int k = 0; k <= 2000; ++k) y.push_back(0.5 * wing.span * std::cos(pi / 2 * k / 2000.0));
  const vortlinwing::Distribution d = system.distribution(atstall, y);
  for (std::size_t k = 0; k < y.size(); ++k) EXPECT_LE(d.sectioncl[k], c.clmax + 1e-7) << y[k];
  const double at[] = {stall.y};
  EXPECT_NEAR(system.distribution(atstall, at).sectioncl[0], c.clmax, 1e-6);
}

// An untwisted rectangular wing's sections are most loaded at the root; a
// pointed wing's far out; the flap's just inside its edge.
INSTANTIATE_TEST_SUITE_P(
    Wings, Stall,
    testing::Values(StallCase{"Rectangular", [] { return wingtest::rectangular(); }, 1.4, 0.0, 0.0},
                    StallCase{"Pointed", wingtest::pointed, 1.4, 0.6, 1.0},
                    StallCase{"Flapped", wingtest::flapped, 1.6, 0.0, 0.4}),
    [](const testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A resolution given is judged against half as many points: 16 on the
// tapered wing have not converged, 4096 have; and a tolerance beyond reach
// of the largest resolution stops there unconverged.
TEST(Resolution, IsJudgedAgainstHalfTheGivenPoints) {
  const Wing wing = wingtest::tapered();
  EXPECT_FALSE(WingSystem(wing, atpoints(16)).converged());
  EXPECT_TRUE(WingSystem(wing, atpoints(4096)).converged());
  Resolution unreachable;
  unreachable.tolerance = 1e-12;
  unreachable.largestpoints = 1024;
  const WingSystem system(wing, unreachable);
  EXPECT_FALSE(system.converged());
  EXPECT_EQ(system.points(), 1024);
}

}  // namespace
