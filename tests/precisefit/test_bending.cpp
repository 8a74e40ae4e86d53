// The least induced drag for the same lift and root bending moment, against
// the same problem solved here directly: its constraints integrated from
// the loading by quadrature, the least drag by a dense Lagrange system, and
// the span-free optimum by a search over the span.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <numbers>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "vortlin/precisefit.hpp"
#include "vortlin/spanwise.hpp"

namespace vortlinprecise {
namespace {

using std::numbers::pi;

constexpr double span = 10.0;
constexpr double sref = 20.0;
constexpr double aspectratio = span * span / sref;

using Vector = std::vector<double>;
using Matrix = std::vector<Vector>;

// Gauss-Legendre quadrature of 64 points over [a, b]: exact to rounding
// for the few periods of sines integrated here.
double integral(const std::function<double(double)>& f, double a, double b) {
  static const auto [nodes, weights] = [] {
    constexpr int count = 64;
    Vector x(count), w(count);
    for (int i = 0; i < count; ++i) {
      double z = std::cos(pi * (i + 0.75) / (count + 0.5)), slope = 0.0;
      for (int step = 0; step < 100; ++step) {
        double p1 = 1.0, p2 = 0.0;
        for (int j = 1; j <= count; ++j) {
          const double p3 = p2;
          p2 = p1;
          p1 = ((2.0 * j - 1.0) * z * p2 - (j - 1.0) * p3) / j;
        }
        slope = count * (z * p1 - p2) / (z * z - 1.0);
        const double change = p1 / slope;
        z -= change;
        if (std::abs(change) < 1e-16) break;
      }
      x[i] = z;
      w[i] = 2.0 / ((1.0 - z * z) * slope * slope);
    }
    return std::pair{x, w};
  }();
  double sum = 0.0;
  for (std::size_t i = 0; i < nodes.size(); ++i)
    sum += weights[i] * f((a + b) / 2 + (b - a) / 2 * nodes[i]);
  return sum * (b - a) / 2;
}

double harmonicnumber(bool symmetric, std::size_t j) {
  return symmetric ? 2.0 * static_cast<double>(j) + 1.0 : static_cast<double>(j) + 1.0;
}

// The constraints on the coefficients of a wing of span b, per unit dynamic
// pressure, from the loading 4 b sin(n theta) of each harmonic at
// y = (b/2) cos theta: the lift, the right half's integral of y ccl dy and
// (asymmetric) the left half's of |y| ccl dy. A symmetric loading's halves
// bend alike, and one row stands for both.
Matrix constraintrows(std::size_t terms, bool symmetric, double b) {
  Matrix rows(symmetric ? 2 : 3, Vector(terms));
  for (std::size_t j = 0; j < terms; ++j) {
    const double n = harmonicnumber(symmetric, j);
    auto load = [&](double theta) { return 4.0 * b * std::sin(n * theta); };
    auto dy = [&](double theta) { return b / 2 * std::sin(theta); };  // -dy/dtheta
    auto arm = [&](double theta) { return std::abs(b / 2 * std::cos(theta)); };
    auto lift = [&](double t) { return load(t) * dy(t); };
    auto moment = [&](double t) { return arm(t) * load(t) * dy(t); };
    rows[0][j] = integral(lift, 0.0, pi / 2) + integral(lift, pi / 2, pi);
    rows[1][j] = integral(moment, 0.0, pi / 2);
    if (!symmetric) rows[2][j] = integral(moment, pi / 2, pi);
  }
  return rows;
}

Vector times(const Matrix& rows, const Vector& c) {
  Vector out(rows.size(), 0.0);
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t j = 0; j < c.size(); ++j) out[i] += rows[i][j] * c[j];
  return out;
}

// Gaussian elimination with partial pivoting.
Vector solve(Matrix a, Vector r) {
  const std::size_t size = r.size();
  for (std::size_t k = 0; k < size; ++k) {
    std::size_t pivot = k;
    for (std::size_t i = k + 1; i < size; ++i)
      if (std::abs(a[i][k]) > std::abs(a[pivot][k])) pivot = i;
    std::swap(a[k], a[pivot]);
    std::swap(r[k], r[pivot]);
    for (std::size_t i = k + 1; i < size; ++i) {
      const double f = a[i][k] / a[k][k];
      for (std::size_t j = k; j < size; ++j) a[i][j] -= f * a[k][j];
      r[i] -= f * r[k];
    }
  }
  Vector x(size);
  for (std::size_t k = size; k-- > 0;) {
    double sum = r[k];
    for (std::size_t j = k + 1; j < size; ++j) sum -= a[k][j] * x[j];
    x[k] = sum / a[k][k];
  }
  return x;
}

// Least sum n c(n)^2 with rows c = targets: the Lagrange system
// [2 diag(n)  rows^T; rows  0] [c; lambda] = [0; targets].
Vector leastdrag(const Matrix& rows, const Vector& targets, bool symmetric) {
  const std::size_t terms = rows[0].size(), size = terms + rows.size();
  Matrix k(size, Vector(size, 0.0));
  Vector r(size, 0.0);
  for (std::size_t j = 0; j < terms; ++j) k[j][j] = 2.0 * harmonicnumber(symmetric, j);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < terms; ++j) k[terms + i][j] = k[j][terms + i] = rows[i][j];
    r[terms + i] = targets[i];
  }
  Vector x = solve(k, r);
  x.resize(terms);
  return x;
}

// CDi = D / (q sref) = pi b^2 / sref sum n c(n)^2, the drag of the series.
double dragcoefficient(const Vector& c, bool symmetric, double b) {
  double sum = 0.0;
  for (std::size_t j = 0; j < c.size(); ++j) sum += harmonicnumber(symmetric, j) * c[j] * c[j];
  return pi * b * b / sref * sum;
}

struct Loading {
  const char* name;
  bool symmetric;
  Vector coeff;
};

void PrintTo(const Loading& l, std::ostream* os) { *os << l.name; }

// The double fit of a tapered wing's loading, chord 1.6 at the root to 0.6
// at the tips with a section cl of 0.5, at 8 cosine-spaced stations.
Vector taperfit() {
  Vector y, ccl;
  for (int i = 0; i < 8; ++i) {
    y.push_back(span / 2 * std::cos(pi / 2 * (i + 0.5) / 8));
    ccl.push_back(0.5 * (1.6 - 1.0 * (2 * y.back() / span)));
  }
  return precisefit({y, ccl, span, sref, true}, 8).coeff;
}

// Loadings of several shapes: inboard and outboard heavy, a few terms and
// many, symmetric and not (a slight roll, and a loading lopsided without
// rolling moment, in the fourth harmonic), and a fitted one.
const Loading loadings[] = {
    {"three_odd_inboard", true, {0.05, 0.006, -0.002}},
    {"four_odd_outboard", true, {0.05, -0.008, 0.001, 0.0005}},
    {"five_odd", true, {0.04, 0.003, 0.002, -0.001, 0.0004}},
    {"twelve_odd",
     true,
     {0.05, 0.004, -0.002, 0.001, 5e-4, -3e-4, 2e-4, 1e-4, -1e-4, 5e-5, 3e-5, 1e-5}},
    {"asymmetric_slight_roll", false, {0.05, 0.0004, 0.005, 0.001, -0.002, 0.0003, 0.0006}},
    {"asymmetric_no_roll", false, {0.05, 0.0, 0.004, 0.003, -0.001, -0.002, 0.0005, 0.001, 0.0002}},
    {"asymmetric_rolling", false, {0.05, -0.01, 0.002, 0.004, -0.001, 0.002}},
    {"fitted_taper", true, taperfit()},
};

class BendingOptimumOf : public ::testing::TestWithParam<Loading> {};

TEST_P(BendingOptimumOf, IsTheLeastDragWithTheSameLiftAndRootMoments) {
  const Loading& l = GetParam();
  const Matrix rows = constraintrows(l.coeff.size(), l.symmetric, span);
  const Vector expected = leastdrag(rows, times(rows, l.coeff), l.symmetric);
  const BendingOptimum b = bendingoptimum(l.coeff, l.symmetric, aspectratio);
  ASSERT_EQ(b.coeff.size(), l.coeff.size());
  for (std::size_t j = 0; j < expected.size(); ++j) {
    EXPECT_NEAR(b.coeff[j], expected[j], 1e-12) << j;
  }
  const double cd = dragcoefficient(expected, l.symmetric, span);
  EXPECT_NEAR(b.cd, cd, 1e-12 * cd);
  EXPECT_NEAR(b.efficiency, cd / dragcoefficient(l.coeff, l.symmetric, span), 1e-12);
  EXPECT_LT(b.efficiency, 1.0);
}

// The least drag over the span, each span's by the Lagrange system with the
// lift and moments the loading has at its own: scanned on a fine grid for
// its first minimum from short spans up, which a golden-section search then
// closes in on. Returns the span ratio and CDi, or nothing when the drag
// only falls as the span grows.
struct SpanSearch {
  bool found = false;
  double ratio = 0.0;
  double cd = 0.0;
};

SpanSearch searchspan(const Loading& l) {
  const Matrix own = constraintrows(l.coeff.size(), l.symmetric, span);
  const Vector targets = times(own, l.coeff);
  auto drag = [&](double s) {
    const Matrix rows = constraintrows(l.coeff.size(), l.symmetric, s * span);
    return dragcoefficient(leastdrag(rows, targets, l.symmetric), l.symmetric, s * span);
  };
  const double step = 0.004;
  double before = drag(0.5), here = drag(0.5 + step);
  for (double s = 0.5 + step; s < 4.0; s += step) {
    const double after = drag(s + step);
    if (here <= before && here <= after) {
      double low = s - step, high = s + step;
      const double golden = (std::sqrt(5.0) - 1.0) / 2.0;
      double x1 = high - golden * (high - low), x2 = low + golden * (high - low);
      double f1 = drag(x1), f2 = drag(x2);
      while (high - low > 1e-9) {
        if (f1 < f2) {
          high = x2, x2 = x1, f2 = f1;
          x1 = high - golden * (high - low), f1 = drag(x1);
        } else {
          low = x1, x1 = x2, f1 = f2;
          x2 = low + golden * (high - low), f2 = drag(x2);
        }
      }
      return {true, (low + high) / 2, drag((low + high) / 2)};
    }
    before = here;
    here = after;
  }
  return {};
}

class SpanFreeOptimumOf : public ::testing::TestWithParam<Loading> {};

TEST_P(SpanFreeOptimumOf, IsTheLeastDragOverTheSpan) {
  const Loading& l = GetParam();
  const SpanSearch search = searchspan(l);
  const BendingOptimum b = bendingoptimum(l.coeff, l.symmetric, aspectratio);
  if (!search.found) {
    EXPECT_TRUE(std::isnan(b.spanratio)) << b.spanratio;
    EXPECT_TRUE(std::isnan(b.spanfreecd)) << b.spanfreecd;
    return;
  }
  // The minimum is flat: its place is known to the square root of the
  // drag's rounding, its drag to the rounding.
  EXPECT_NEAR(b.spanratio, search.ratio, 1e-5 * search.ratio);
  EXPECT_NEAR(b.spanfreecd, search.cd, 1e-11 * search.cd);
  EXPECT_GT(b.spanratio, 1.0);
  EXPECT_LT(b.spanfreecd, b.cd);
}

std::string nameof(const ::testing::TestParamInfo<Loading>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Loadings, BendingOptimumOf, ::testing::ValuesIn(loadings), nameof);

// Not those with harmonics up to 15 and more: their minimum over the span is
// too shallow for the scan's steps (the closed form holds it all the same).
std::vector<Loading> scannable() {
  std::vector<Loading> some;
  for (const Loading& l : loadings) {
    if (!l.symmetric || l.coeff.size() < 8) some.push_back(l);
  }
  return some;
}

INSTANTIATE_TEST_SUITE_P(Loadings, SpanFreeOptimumOf, ::testing::ValuesIn(scannable()), nameof);

TEST(BendingOptimum, SearchFindsAMinimumWhereOneIsClaimed) {
  // The search takes both branches of the test above: a minimum for the
  // inboard loading and the slight roll, none for the rolling wing.
  EXPECT_TRUE(searchspan(loadings[0]).found);
  EXPECT_TRUE(searchspan(loadings[4]).found);
  EXPECT_FALSE(searchspan(loadings[6]).found);
}

TEST(BendingOptimum, OfTheEllipticLoadingWithItsOwnMomentIsItself) {
  for (const bool symmetric : {true, false}) {
    const Vector elliptic{0.05, 0.0, 0.0, 0.0, 0.0, 0.0};
    const BendingOptimum b = bendingoptimum(elliptic, symmetric, aspectratio);
    for (std::size_t j = 0; j < elliptic.size(); ++j)
      EXPECT_NEAR(b.coeff[j], elliptic[j], 1e-17) << j;
    EXPECT_NEAR(b.efficiency, 1.0, 1e-15);
    EXPECT_NEAR(b.cd, ellipticdrag(liftcoefficient(elliptic, aspectratio), aspectratio), 1e-16);
  }
}

TEST(BendingOptimum, OfALeastDragLoadingIsItself) {
  // Solved here for a moment of its own, the least-drag loading is a fixed
  // point: its efficiency is 1 and its coefficients come back.
  const std::size_t terms = 7;
  const Matrix rows = constraintrows(terms, true, span);
  const Vector own = leastdrag(rows, {rows[0][0] * 0.05, rows[1][0] * 0.05 * 0.9}, true);
  const BendingOptimum b = bendingoptimum(own, true, aspectratio);
  for (std::size_t j = 0; j < terms; ++j) EXPECT_NEAR(b.coeff[j], own[j], 1e-15) << j;
  EXPECT_NEAR(b.efficiency, 1.0, 1e-12);
}

TEST(BendingOptimum, SpanFreeLoadingIsBellShaped) {
  // For the highest odd harmonic 7 the minimum over the span falls where the
  // least-drag loading meets the tips without slope: sum n c(n) = 0.
  const Vector coeff{0.05, 0.004, -0.001, 0.0005};
  const BendingOptimum b = bendingoptimum(coeff, true, aspectratio);
  const Matrix own = constraintrows(coeff.size(), true, span);
  const Matrix there = constraintrows(coeff.size(), true, b.spanratio * span);
  const Vector c = leastdrag(there, times(own, coeff), true);
  double slope = 0.0, size = 0.0;
  for (std::size_t j = 0; j < c.size(); ++j) {
    slope += harmonicnumber(true, j) * c[j];
    size += harmonicnumber(true, j) * std::abs(c[j]);
  }
  EXPECT_NEAR(slope / size, 0.0, 1e-12);
}

TEST(BendingOptimum, OfTheEllipticLoadingWithManyTermsTendsToALongerBell) {
  // Many harmonics: a third more span and 27/32 of the elliptic drag.
  Vector elliptic(200, 0.0);
  elliptic[0] = 0.05;
  const BendingOptimum b = bendingoptimum(elliptic, true, aspectratio);
  EXPECT_NEAR(b.spanratio, 4.0 / 3.0, 1e-4);
  EXPECT_NEAR(b.spanfreecd / b.cd, 27.0 / 32.0, 1e-4);
}

TEST(BendingOptimum, OfAMirroredLoadingIsMirrored) {
  // y -> -y turns sin(n theta) into (-1)^(n+1) sin(n theta).
  const Vector coeff = loadings[4].coeff;
  Vector mirrored = coeff;
  for (std::size_t j = 1; j < mirrored.size(); j += 2) mirrored[j] = -mirrored[j];
  const BendingOptimum b = bendingoptimum(coeff, false, aspectratio);
  const BendingOptimum m = bendingoptimum(mirrored, false, aspectratio);
  for (std::size_t j = 0; j < coeff.size(); ++j) {
    EXPECT_EQ(m.coeff[j], j % 2 == 1 ? -b.coeff[j] : b.coeff[j]) << j;
  }
  EXPECT_EQ(m.cd, b.cd);
  EXPECT_EQ(m.efficiency, b.efficiency);
  EXPECT_EQ(m.spanratio, b.spanratio);
  EXPECT_EQ(m.spanfreecd, b.spanfreecd);
}

TEST(BendingOptimum, OfANegativeLoadingIsTheNegativeOfThePositive) {
  const Vector coeff = loadings[1].coeff;
  Vector negative = coeff;
  for (double& c : negative) c = -c;
  const BendingOptimum b = bendingoptimum(coeff, true, aspectratio);
  const BendingOptimum n = bendingoptimum(negative, true, aspectratio);
  for (std::size_t j = 0; j < coeff.size(); ++j) EXPECT_EQ(n.coeff[j], -b.coeff[j]) << j;
  EXPECT_EQ(n.spanratio, b.spanratio);
  EXPECT_EQ(n.spanfreecd, b.spanfreecd);
}

TEST(BendingOptimum, HasNoSpanFreeMinimumWithoutLiftOrWithAMomentAgainstIt) {
  struct Case {
    const char* name;
    Vector coeff;
  };
  const Case cases[] = {
      {"no_lift", {0.0, 0.01, 0.002}},
      // Lift up and the root bent down: much download outboard.
      {"moment_against_lift", {0.01, -0.05, 0.0}},
      {"not_a_number", {0.05, std::nan(""), 0.0}},
  };
  for (const Case& c : cases) {
    const BendingOptimum b = bendingoptimum(c.coeff, true, aspectratio);
    EXPECT_TRUE(std::isnan(b.spanratio)) << c.name;
    EXPECT_TRUE(std::isnan(b.spanfreecd)) << c.name;
  }
}

// An asymmetric loading up to harmonic 11 whose rolling moment c(2) is the
// largest that leaves a span-free minimum: Delta = eps^2 - 4 G (c2/m0)^2
// (4/9 + G) comes out exactly zero there, where the two stationary spans
// meet and there is no minimum; one unit of the last place less, Delta is
// positive and the minimum is there.
TEST(BendingOptimum, HasNoSpanFreeMinimumWhereItsTwoStationarySpansMeet) {
  Vector coeff(11, 0.0);
  coeff[0] = 0.05;
  coeff[1] = 0x1.6eb982048be9p-11;  // Delta exactly 0
  const BendingOptimum meet = bendingoptimum(coeff, false, aspectratio);
  EXPECT_TRUE(std::isnan(meet.spanratio)) << meet.spanratio;
  EXPECT_TRUE(std::isnan(meet.spanfreecd)) << meet.spanfreecd;
  coeff[1] = std::nextafter(coeff[1], 0.0);
  const BendingOptimum below = bendingoptimum(coeff, false, aspectratio);
  EXPECT_TRUE(std::isfinite(below.spanratio));
  EXPECT_TRUE(std::isfinite(below.spanfreecd));
  EXPECT_GT(below.spanratio, 1.0);
}

TEST(BendingOptimum, OfOneTermIsTheEllipticLoadingAtItsOwnSpan) {
  // One harmonic leaves nothing free: the lift and the moment fix the span.
  const BendingOptimum b = bendingoptimum(Vector{0.05}, true, aspectratio);
  EXPECT_EQ(b.coeff, Vector{0.05});
  EXPECT_NEAR(b.spanratio, 1.0, 1e-15);
  EXPECT_NEAR(b.spanfreecd, b.cd, 1e-17);
}

TEST(BendingOptimum, OfNoTermsIsEmpty) {
  const BendingOptimum b = bendingoptimum(Vector{}, true, aspectratio);
  EXPECT_TRUE(b.coeff.empty());
  EXPECT_EQ(b.cd, 0.0);
  EXPECT_TRUE(std::isnan(b.efficiency));
  EXPECT_TRUE(std::isnan(b.spanratio));
}

}  // namespace
}  // namespace vortlinprecise
