// The loading's own values against loadings whose CL and CDi are known
// independently: finite sine series (exact from their coefficients), a
// loading with a kink at the root (its sine coefficients in closed form), a
// rational one (by a fine trapezoid rule in theta, spectrally exact for it),
// sampled as users sample them.
#include "vortlin/loadingvalues.hpp"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <numeric>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "precisefit/trefftzsum.hpp"

namespace {

using std::numbers::pi;
using vortlinprecise::Loading;
using vortlinprecise::LoadingEstimator;
using vortlinprecise::LoadingValues;
using vortlinprecise::loadingvalues;

constexpr double span = 10.0, sref = 20.0, aspectratio = span * span / sref;

// ccl(theta) and the loading's sine coefficients A(n) of ccl / (4 span).
struct Shape {
  std::string name;
  bool symmetric = true;
  std::function<double(double)> ccl;
  std::vector<double> coeff;  // A(1), A(2), ...: enough for CDi to 1e-12
};

struct Truth {
  double cl, cd;
};

Truth truthof(const Shape& shape) {
  double cd = 0.0;
  for (std::size_t k = shape.coeff.size(); k-- > 0;) {
    cd += static_cast<double>(k + 1) * shape.coeff[k] * shape.coeff[k];
  }
  return {pi * aspectratio * shape.coeff[0], pi * aspectratio * cd};
}

Shape finiteseries(std::string name, std::vector<double> coeff, bool symmetric) {
  Shape s{std::move(name), symmetric, nullptr, coeff};
  s.ccl = [coeff](double theta) {
    double sum = 0.0;
    for (std::size_t k = 0; k < coeff.size(); ++k) {
      sum += coeff[k] * std::sin(static_cast<double>(k + 1) * theta);
    }
    return 4.0 * span * sum;
  };
  return s;
}

// sin(theta) (1 - k |cos theta|): the root's kink gives odd coefficients
// A(1) = (1 - 4k/(3 pi)) c and A(n) = 4 k c sin(n pi/2) / (pi (n^2 - 4)),
// falling as n^-2 like a tapered wing's.
Shape kinked(double k) {
  const double c = 1.0 / (4.0 * span);
  Shape s{"kink", true, [k](double t) { return std::sin(t) * (1.0 - k * std::abs(std::cos(t))); },
          {}};
  const int most = 400000;
  s.coeff.assign(most, 0.0);
  for (int n = 1; n < most; n += 2) {
    const double nn = n;
    s.coeff[static_cast<std::size_t>(n - 1)] =
        (n == 1 ? c : 0.0) + 4.0 * k * c * std::sin(nn * pi / 2.0) / (pi * (nn * nn - 4.0));
  }
  return s;
}

// The kinked loading rolled: sin(theta) (1 - 0.4 |cos theta|) (1 + 0.3 cos
// theta). Its even coefficients are those of 0.15 sin(2 theta) and of
// -0.12 sin(theta) cos(theta) |cos theta|, which on [0, pi/2] is
// -0.12 (sin(theta) + sin(3 theta)) / 4: B(n) = (I(1, n) + I(3, n)) / pi,
// I(m, n) = the integral over [0, pi/2] of sin(m t) sin(n t) dt.
Shape rolledkink() {
  const double c = 1.0 / (4.0 * span);
  Shape s = kinked(0.4);
  s.name = "rolledkink";
  s.symmetric = false;
  s.ccl = [](double t) {
    return std::sin(t) * (1.0 - 0.4 * std::abs(std::cos(t))) * (1.0 + 0.3 * std::cos(t));
  };
  const auto half = [](double m, double n) {
    return 0.5 * (std::sin((m - n) * pi / 2) / (m - n) - std::sin((m + n) * pi / 2) / (m + n));
  };
  for (std::size_t k = 1; k < s.coeff.size(); k += 2) {
    const double n = static_cast<double>(k + 1);
    s.coeff[k] = (n == 2 ? 0.15 * c : 0.0) - 0.12 * c * (half(1, n) + half(3, n)) / pi;
  }
  return s;
}

// sin(theta) / (1 + a cos^2 theta): analytic, its coefficients falling
// geometrically, found by the trapezoid rule on 1024 angles.
Shape rational(double a) {
  Shape s{"rational", true, [a](double t) {
            const double c = std::cos(t);
            return std::sin(t) / (1.0 + a * c * c);
          },
          {}};
  const int points = 1024;
  for (int n = 1; n <= 200; ++n) {
    double sum = 0.0;
    for (int i = 1; i < points; ++i) {
      const double t = pi * i / points;
      sum += s.ccl(t) * std::sin(n * t);
    }
    s.coeff.push_back(2.0 / points * sum / (4.0 * span));
  }
  return s;
}

// A tapered wing's loading by lifting-line theory: taper 0.4, 3 degrees of
// washout, 5 degrees at the root, the section lift slope 2 pi; its 100 odd
// coefficients solve the collocation at 100 angles. The loading is then
// that finite series, so its CL and CDi are exact, with a real wing's kink
// at the root (from the taper) and square-root tips.
Shape taperedwing() {
  const int terms = 100;
  const double taper = 0.4, root = 2.0 * sref / (span * (1.0 + taper));
  Eigen::MatrixXd system(terms, terms);
  Eigen::VectorXd angle(terms);
  for (int i = 0; i < terms; ++i) {
    const double theta = (i + 1) * pi / (2.0 * terms), eta = std::cos(theta);
    const double chord = root * (1.0 - (1.0 - taper) * eta);
    angle(i) = (5.0 - 3.0 * eta) * pi / 180.0;
    for (int k = 0; k < terms; ++k) {
      const double n = 2 * k + 1;
      system(i, k) = std::sin(n * theta) * (4.0 * span / (2.0 * pi * chord) + n / std::sin(theta));
    }
  }
  const Eigen::VectorXd odd = system.partialPivLu().solve(angle);
  std::vector<double> coeff(2 * terms, 0.0);
  for (int k = 0; k < terms; ++k) coeff[static_cast<std::size_t>(2 * k)] = odd(k);
  return finiteseries("taperedwing", coeff, true);
}

// (1 - eta^2)^(1/4) = sin(theta)^(1/2): falling to the tips more steeply than
// a wing's loading, ccl / sin(theta) unbounded there. Its coefficients in
// closed form: A(1) = 2 Gamma(5/2) / (sqrt(2) 3/2 Gamma(7/4) Gamma(3/4)) c
// and A(n + 2) = A(n) (n - 1/2) / (n + 5/2), falling as n^-3/2.
Shape steeptips() {
  Shape s{"steeptips", true, [](double t) { return std::sqrt(std::sin(t)); }, {}};
  const int most = 400000;
  s.coeff.assign(most, 0.0);
  const double gammas = std::sqrt(2.0) * 1.5 * std::tgamma(1.75) * std::tgamma(0.75);
  double a = 2.0 * std::tgamma(2.5) / gammas / (4.0 * span);
  for (int n = 1; n < most; n += 2) {
    s.coeff[static_cast<std::size_t>(n - 1)] = a;
    a *= (n - 0.5) / (n + 2.5);
  }
  return s;
}

// The shapes' own loads at a spacing: eta in [0, 1] on a half span, [-1, 1]
// on the whole.
enum class Spacing { cosine, cosinewithtips, even, evenwithtips };

std::vector<double> stations(Spacing spacing, int count, bool half) {
  std::vector<double> eta;
  const double reach = half ? pi / 2 : pi;
  for (int i = 0; i < count; ++i) {
    switch (spacing) {
      case Spacing::cosine: eta.push_back(std::cos((i + 0.5) * reach / count)); break;
      case Spacing::cosinewithtips: eta.push_back(std::cos(i * reach / (count - 1))); break;
      case Spacing::even:
        eta.push_back(half ? (i + 0.5) / count : -1.0 + (i + 0.5) * 2.0 / count);
        break;
      case Spacing::evenwithtips:
        eta.push_back(half ? 1.0 - static_cast<double>(i) / (count - 1)
                           : 1.0 - 2.0 * i / (count - 1));
        break;
    }
  }
  return eta;
}

struct Deck {
  std::vector<double> y, ccl;
  bool symmetric = true;
  Loading loading() const { return {y, ccl, span, sref, symmetric}; }
};

Deck sample(const Shape& shape, Spacing spacing, int count) {
  Deck d;
  d.symmetric = shape.symmetric;
  for (double eta : stations(spacing, count, shape.symmetric)) {
    d.y.push_back(eta * span / 2);
    d.ccl.push_back(std::abs(eta) >= 1.0 ? 0.0 : shape.ccl(std::acos(eta)));
  }
  return d;
}

const std::vector<Shape>& shapes() {
  static const std::vector<Shape> all = {
      finiteseries("elliptic", {0.025}, true),
      finiteseries("series", {0.02, 0, 0.003, 0, -0.002, 0, 0.0005}, true),
      // sqrt(1 - eta^2) (1 + 0.8 eta^2) = (1.2 sin + 0.2 sin 3 theta)
      finiteseries("roottip", {1.2 / (4 * span), 0, 0.2 / (4 * span)}, true),
      kinked(0.4),
      rational(0.6),
      finiteseries("rolling", {0.02, 0.004, 0.002, -0.001}, false),
      rolledkink(),
      taperedwing(),
  };
  return all;
}

struct Case {
  std::size_t shape;
  Spacing spacing;
  int count;
};

std::string casename(const testing::TestParamInfo<Case>& info) {
  static const char* spacings[] = {"cosine", "cosinewithtips", "even", "evenwithtips"};
  return shapes()[info.param.shape].name + "_" + spacings[static_cast<int>(info.param.spacing)] +
         "_" + std::to_string(info.param.count);
}

std::vector<Case> allcases() {
  std::vector<Case> cases;
  for (std::size_t s = 0; s < shapes().size(); ++s) {
    for (Spacing spacing :
         {Spacing::cosine, Spacing::cosinewithtips, Spacing::even, Spacing::evenwithtips}) {
      for (int count : {5, 8, 16, 40, 100}) {
        cases.push_back({s, spacing, shapes()[s].symmetric ? count : 2 * count});
      }
    }
  }
  return cases;
}

class KnownLoading : public testing::TestWithParam<Case> {};

TEST_P(KnownLoading, IntervalsHoldTheTrueValues) {
  const Shape& shape = shapes()[GetParam().shape];
  const Truth truth = truthof(shape);
  const LoadingValues v = loadingvalues(sample(shape, GetParam().spacing, GetParam().count).loading());
  EXPECT_LE(v.clinterval.lo, truth.cl);
  EXPECT_GE(v.clinterval.hi, truth.cl);
  EXPECT_LE(v.cdinterval.lo, truth.cd);
  EXPECT_GE(v.cdinterval.hi, truth.cd);
  EXPECT_FALSE(v.tiploaded);
  EXPECT_DOUBLE_EQ(v.e, v.cl * v.cl / (pi * aspectratio * v.cd));
}

INSTANTIATE_TEST_SUITE_P(Shapes, KnownLoading, testing::ValuesIn(allcases()), casename);

double relative(double value, double truth) { return std::abs(value / truth - 1.0); }
double halfwidth(const vortlinprecise::Interval& i, double truth) {
  return (i.hi - i.lo) / 2 / std::abs(truth);
}

// A finite series is found exactly, whatever the spacing, once there are
// stations enough for its terms.
TEST(LoadingValues, FiniteSeriesAreFoundExactly) {
  for (std::size_t s : {0u, 1u, 2u, 5u}) {
    const Shape& shape = shapes()[s];
    const Truth truth = truthof(shape);
    for (Spacing spacing : {Spacing::cosine, Spacing::even, Spacing::evenwithtips}) {
      const LoadingValues v = loadingvalues(sample(shape, spacing, shape.symmetric ? 16 : 32).loading());
      EXPECT_LT(relative(v.cl, truth.cl), 1e-9) << shape.name;
      EXPECT_LT(relative(v.cd, truth.cd), 1e-9) << shape.name;
      EXPECT_LE(v.seriesterms, 8) << shape.name;
    }
  }
}

// The brief's measure of width: at 40 cosine stations a smooth loading's
// CDi is known within half a per cent; the kinked one's within one.
TEST(LoadingValues, FortyCosineStationsBoundASmoothLoadingsDragClosely) {
  for (std::size_t s : {0u, 1u, 2u, 4u}) {
    const Shape& shape = shapes()[s];
    const LoadingValues v = loadingvalues(sample(shape, Spacing::cosine, 40).loading());
    // The made-up series' fifth harmonic is stronger than a wing's.
    EXPECT_LT(halfwidth(v.cdinterval, truthof(shape).cd), s == 1 ? 0.006 : 0.005) << shape.name;
    EXPECT_LT(halfwidth(v.clinterval, truthof(shape).cl), 0.002) << shape.name;
  }
  const Shape& kink = shapes()[3];
  const LoadingValues v = loadingvalues(sample(kink, Spacing::cosine, 40).loading());
  EXPECT_LT(halfwidth(v.cdinterval, truthof(kink).cd), 0.01);
  EXPECT_LT(relative(v.cd, truthof(kink).cd), 0.001);
}

// The Trefftz sum resampled through the spline of ccl / sin(theta) is right
// on every spacing, where the strip sum at even stations misses the drag by
// 2 to 4 % at 40 (the outer strips miss the square root at the tips).
TEST(LoadingValues, TheTrefftzSumIsRightOnAnySpacing) {
  for (std::size_t s : {0u, 1u, 2u, 4u, 5u, 7u}) {
    const Shape& shape = shapes()[s];
    const Truth truth = truthof(shape);
    for (Spacing spacing :
         {Spacing::cosine, Spacing::cosinewithtips, Spacing::even, Spacing::evenwithtips}) {
      const LoadingValues v =
          loadingvalues(sample(shape, spacing, shape.symmetric ? 40 : 80).loading());
      EXPECT_LT(relative(v.trefftz.cl, truth.cl), 5e-5) << shape.name << " " << int(spacing);
      EXPECT_LT(relative(v.trefftz.cd, truth.cd), 2e-4) << shape.name << " " << int(spacing);
    }
  }
}

// With the Trefftz sum right, 40 even stations bound a smooth loading's
// drag as closely as 40 cosine ones (it was +-4 to 10 % with the strip sum
// at the stations), a tapered wing's with its kink at the root too.
TEST(LoadingValues, FortyEvenStationsBoundASmoothLoadingsDragClosely) {
  for (std::size_t s : {0u, 1u, 2u, 4u, 5u, 7u}) {
    const Shape& shape = shapes()[s];
    const Truth truth = truthof(shape);
    for (Spacing spacing : {Spacing::even, Spacing::evenwithtips}) {
      const LoadingValues v =
          loadingvalues(sample(shape, spacing, shape.symmetric ? 40 : 80).loading());
      EXPECT_LT(halfwidth(v.cdinterval, truth.cd), 0.003) << shape.name << " " << int(spacing);
      EXPECT_LT(halfwidth(v.clinterval, truth.cl), 0.0015) << shape.name << " " << int(spacing);
    }
  }
}

// A loading falling to the tips as (1 - eta^2)^(1/4), more steeply than a
// wing's: between the outermost even station and the tip the spline of
// ccl / sin(theta) misses its drag by more than the spread of the estimates
// (1.3 times at 100 stations); the gap taken as the power the two outermost
// places show holds it.
TEST(LoadingValues, IntervalsHoldALoadingFallingSteeplyToTheTips) {
  const Shape shape = steeptips();
  const Truth truth = truthof(shape);
  for (Spacing spacing :
       {Spacing::cosine, Spacing::cosinewithtips, Spacing::even, Spacing::evenwithtips}) {
    for (int count : {5, 8, 16, 40, 100, 200}) {
      const LoadingValues v = loadingvalues(sample(shape, spacing, count).loading());
      EXPECT_LE(v.cdinterval.lo, truth.cd) << int(spacing) << " " << count;
      EXPECT_GE(v.cdinterval.hi, truth.cd) << int(spacing) << " " << count;
      EXPECT_LE(v.clinterval.lo, truth.cl) << int(spacing) << " " << count;
      EXPECT_GE(v.clinterval.hi, truth.cl) << int(spacing) << " " << count;
    }
  }
}

// Stations added: the kinked loading's value and interval close in on it.
TEST(LoadingValues, TheKinkedLoadingConvergesAsStationsAreAdded) {
  const Shape& kink = shapes()[3];
  const Truth truth = truthof(kink);
  for (Spacing spacing : {Spacing::cosine, Spacing::even}) {
    double error = 1.0, width = 1.0, trefftz = 1.0;
    for (int count : {10, 20, 40, 80, 160}) {
      const LoadingValues v = loadingvalues(sample(kink, spacing, count).loading());
      EXPECT_LT(relative(v.cd, truth.cd), error) << count;
      EXPECT_LT(halfwidth(v.cdinterval, truth.cd), width) << count;
      EXPECT_LT(relative(v.trefftz.cd, truth.cd), trefftz) << count;
      error = relative(v.cd, truth.cd);
      width = halfwidth(v.cdinterval, truth.cd);
      trefftz = relative(v.trefftz.cd, truth.cd);
    }
    EXPECT_LT(error, 2e-4);
  }
}

// The Trefftz sum's sign and scale: on cosine stations the elliptic
// loading's lift and CL^2/(pi AR), to the square of the spacing.
TEST(LoadingValues, TheTrefftzSumGivesTheEllipticLoadingsLiftAndDrag) {
  const Shape& elliptic = shapes()[0];
  const Truth truth = truthof(elliptic);
  ASSERT_NEAR(truth.cd, truth.cl * truth.cl / (pi * aspectratio), 1e-15);
  // With tip and root stations too: the root's cos(pi/2) is 6e-17, a
  // station within rounding of the root, mirrored onto itself.
  for (Spacing spacing : {Spacing::cosine, Spacing::cosinewithtips}) {
    double previous = 1.0;
    for (int count : {20, 40, 80}) {
      const Deck deck = sample(elliptic, spacing, count);
      const LoadingValues v = loadingvalues(deck.loading());
      EXPECT_LT(relative(v.trefftz.cl, truth.cl), 3.0 / (count * count));
      EXPECT_LT(relative(v.trefftz.cd, truth.cd), 6.0 / (count * count));
      EXPECT_LT(relative(v.trefftzhalf.cd, truth.cd), 6.0 * 4 / (count * count));
      EXPECT_GT(v.trefftz.cd, 0.0);
      // The strip sum at the stations themselves (the sum of a loaded tip,
      // and the one the resampled loading is summed by): its error falls by
      // four as the stations double.
      std::vector<std::size_t> all(deck.y.size());
      std::iota(all.begin(), all.end(), std::size_t{0});
      const vortlinprecise::TrefftzSum sum =
          vortlinprecise::trefftzsum(deck.y, all, span, sref, true);
      const Eigen::VectorXd loads = vortlinprecise::placeloads(sum.places, deck.ccl);
      const double cl = sum.lift.dot(loads), cd = loads.dot(sum.drag * loads);
      EXPECT_LT(relative(cl, truth.cl), 3.0 / (count * count));
      EXPECT_LT(relative(cd, truth.cd), 6.0 / (count * count));
      EXPECT_LT(relative(cd, truth.cd), previous / 3.5);
      previous = relative(cd, truth.cd);
    }
  }
}

// A root station a rounding off zero, on either side, is the root station.
TEST(LoadingValues, ARootStationOffByARoundingIsTheRoot) {
  Deck deck = sample(shapes()[3], Spacing::cosinewithtips, 30);
  deck.y.back() = 0.0;
  const LoadingValues atroot = loadingvalues(deck.loading());
  for (double off : {1e-16, -1e-16, 3e-15}) {
    deck.y.back() = off;
    const LoadingValues v = loadingvalues(deck.loading());
    EXPECT_NEAR(v.trefftz.cd, atroot.trefftz.cd, 1e-12 * atroot.trefftz.cd) << off;
    EXPECT_NEAR(v.cd, atroot.cd, 1e-12 * atroot.cd) << off;
    EXPECT_NEAR(v.cdinterval.hi, atroot.cdinterval.hi, 1e-10 * atroot.cd) << off;
    EXPECT_FALSE(v.tiploaded) << off;
  }
}

// A half span and the same stations mirrored into a whole-span deck are the
// same wing.
TEST(LoadingValues, AHalfSpanAndItsMirroredWholeSpanAgree) {
  for (Spacing spacing : {Spacing::cosine, Spacing::evenwithtips, Spacing::even}) {
    const Deck half = sample(shapes()[3], spacing, 20);
    Deck whole = half;
    for (std::size_t i = 0; i < half.y.size(); ++i) {
      if (half.y[i] != 0.0) {
        whole.y.push_back(-half.y[i]);
        whole.ccl.push_back(half.ccl[i]);
      }
    }
    const LoadingValues a = loadingvalues(half.loading()), b = loadingvalues(whole.loading());
    EXPECT_NEAR(a.trefftz.cl, b.trefftz.cl, 1e-13);
    EXPECT_NEAR(a.trefftz.cd, b.trefftz.cd, 1e-13);
    EXPECT_NEAR(a.series.cl, b.series.cl, 1e-12);
    EXPECT_NEAR(a.series.cd, b.series.cd, 1e-12);
    EXPECT_EQ(a.seriesterms, b.seriesterms);
    // The stations of a half span may come in any order, from either side.
    Deck reversed = half;
    for (double& y : reversed.y) y = -y;
    std::reverse(reversed.y.begin(), reversed.y.end());
    std::reverse(reversed.ccl.begin(), reversed.ccl.end());
    const LoadingValues c = loadingvalues(reversed.loading());
    EXPECT_NEAR(a.cd, c.cd, 1e-13);
    EXPECT_NEAR(a.trefftz.cd, c.trefftz.cd, 1e-13);
    EXPECT_NEAR(a.cdinterval.hi, c.cdinterval.hi, 1e-13);
  }
}

// The asymmetric loading's antisymmetric part lifts nothing and costs drag.
TEST(LoadingValues, ARollingLoadingsAntisymmetricPartCostsDragButNoLift) {
  const Shape roll = finiteseries("roll", {0.0, 0.01}, false);
  const LoadingValues v = loadingvalues(sample(roll, Spacing::cosine, 80).loading());
  EXPECT_NEAR(v.cl, 0.0, 1e-14);
  EXPECT_NEAR(v.trefftz.cl, 0.0, 1e-14);
  EXPECT_NEAR(v.cd, truthof(roll).cd, 1e-12);
  EXPECT_LT(relative(v.trefftz.cd, truthof(roll).cd), 1e-3);
  EXPECT_NEAR(v.e, 0.0, 1e-12);
}

bool same(double a, double b) { return std::isnan(a) ? std::isnan(b) : a == b; }

void expectsame(const LoadingValues& a, const LoadingValues& b) {
  for (auto [x, y] : {std::pair{a.cl, b.cl}, {a.cd, b.cd}, {a.e, b.e}, {a.clinterval.lo, b.clinterval.lo},
                      {a.clinterval.hi, b.clinterval.hi}, {a.cdinterval.lo, b.cdinterval.lo},
                      {a.cdinterval.hi, b.cdinterval.hi}, {a.trefftz.cd, b.trefftz.cd},
                      {a.series.cd, b.series.cd}, {a.trefftzhalf.cl, b.trefftzhalf.cl},
                      {a.serieshalf.cd, b.serieshalf.cd}}) {
    EXPECT_TRUE(same(x, y)) << x << " " << y;
  }
  EXPECT_EQ(a.tiploaded, b.tiploaded);
  EXPECT_EQ(a.seriesterms, b.seriesterms);
}

// One estimator for many loadings gives each loading's values bit for bit,
// from any thread, in any order.
TEST(LoadingEstimator, GivesLoadingvaluesBitForBit) {
  const Deck deck = sample(shapes()[3], Spacing::cosine, 60);
  const LoadingEstimator estimator(deck.y, span, sref, true);
  std::vector<std::vector<double>> loads;
  for (int k = 0; k < 6; ++k) {
    std::vector<double> ccl = deck.ccl;
    for (std::size_t i = 0; i < ccl.size(); ++i) ccl[i] *= 1.0 + 0.1 * k * std::sin(3.0 * i + k);
    loads.push_back(ccl);
  }
  std::vector<LoadingValues> fromthreads(loads.size());
  {
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < loads.size(); ++k) {
      threads.emplace_back([&, k] { fromthreads[k] = estimator.values(loads[k]); });
    }
    for (std::thread& t : threads) t.join();
  }
  const LoadingEstimator copy = estimator;
  for (std::size_t k = loads.size(); k-- > 0;) {
    const LoadingValues alone = loadingvalues({deck.y, loads[k], span, sref, true});
    expectsame(alone, estimator.values(loads[k]));
    expectsame(alone, fromthreads[k]);
    expectsame(alone, copy.values(loads[k]));
  }
}

TEST(LoadingEstimator, LoadsOfAnotherCountAreNotANumber) {
  const Deck deck = sample(shapes()[0], Spacing::cosine, 10);
  LoadingEstimator estimator(deck.y, span, sref, true);
  const std::vector<double> fewer(deck.ccl.begin(), deck.ccl.end() - 1);
  const LoadingValues v = estimator.values(fewer);
  EXPECT_TRUE(std::isnan(v.cl) && std::isnan(v.cd) && std::isnan(v.cdinterval.hi));
  const LoadingEstimator moved = std::move(estimator);
  EXPECT_FALSE(std::isnan(moved.values(deck.ccl).cd));
}

// A loading that does not fall to zero at a tip: a rectangular strip load,
// with a loaded tip station or without one. Its drag grows without bound
// as stations are added, and is flagged.
TEST(LoadingValues, ALoadedTipIsFlaggedAndItsDragGrowsWithTheStations) {
  const Shape flat{"flat", true, [](double) { return 1.0; }, {}};
  const Shape lifted{"lifted", true, [](double t) { return 0.5 + std::sin(t); }, {}};
  for (const Shape& shape : {flat, lifted}) {
    for (Spacing spacing : {Spacing::cosine, Spacing::even, Spacing::evenwithtips}) {
      double trefftz = 0.0, series = 0.0;
      for (int count : {8, 16, 32, 64}) {
        Deck d = sample(shape, spacing, count);
        // With its tip station loaded like its neighbours.
        for (std::size_t i = 0; i < d.y.size(); ++i) {
          if (d.y[i] == span / 2) d.ccl[i] = shape.ccl(0.0);
        }
        const LoadingValues v = loadingvalues(d.loading());
        EXPECT_TRUE(v.tiploaded) << shape.name << " " << count;
        EXPECT_GT(v.trefftz.cd, trefftz) << shape.name << " " << count;
        EXPECT_GT(v.series.cd, series) << shape.name << " " << count;
        trefftz = v.trefftz.cd;
        series = v.series.cd;
        EXPECT_TRUE(std::isfinite(v.cd) && std::isfinite(v.cdinterval.hi));
      }
    }
  }
  // Only one tip loaded, on the whole span.
  Deck d = sample(shapes()[5], Spacing::cosinewithtips, 21);
  EXPECT_FALSE(loadingvalues(d.loading()).tiploaded);
  d.ccl.front() = 0.5 * d.ccl[d.ccl.size() / 2];
  EXPECT_TRUE(loadingvalues(d.loading()).tiploaded);
}

TEST(LoadingValues, RealWingsTipsAreNotLoaded) {
  // Square-root tips at few stations, with and without a tip station.
  for (std::size_t s : {0u, 2u, 3u, 5u}) {
    for (Spacing spacing : {Spacing::cosine, Spacing::cosinewithtips, Spacing::even, Spacing::evenwithtips}) {
      for (int count : {3, 4, 8, 1000}) {
        const Shape& shape = shapes()[s];
        const LoadingValues v =
            loadingvalues(sample(shape, spacing, shape.symmetric ? count : 2 * count).loading());
        EXPECT_FALSE(v.tiploaded) << shape.name << " " << count;
      }
    }
  }
}

// A few stations still give finite values with the value inside its
// interval, and the elliptic loading's CL through one station.
TEST(LoadingValues, AFewStationsGiveFiniteValues) {
  for (int count : {1, 2, 3}) {
    for (Spacing spacing : {Spacing::cosine, Spacing::even, Spacing::evenwithtips}) {
      if (spacing == Spacing::evenwithtips && count == 1) continue;
      for (std::size_t s : {0u, 3u, 5u}) {
        const Shape& shape = shapes()[s];
        const LoadingValues v = loadingvalues(sample(shape, spacing, count).loading());
        for (double x : {v.cl, v.cd, v.e, v.clinterval.lo, v.clinterval.hi, v.cdinterval.lo, v.cdinterval.hi}) {
          EXPECT_TRUE(std::isfinite(x)) << shape.name << " " << count;
        }
        EXPECT_LE(v.cdinterval.lo, v.cd);
        EXPECT_GE(v.cdinterval.hi, v.cd);
        EXPECT_GE(v.cdinterval.lo, 0.0);
        EXPECT_GE(v.seriesterms, 1);
        // A few stations tell little of the shape between them: the spline
        // through one place is the elliptic loading, as the series is, and
        // must not close the interval on it. (Two tip stations carry no load.)
        if (v.cd == 0.0) continue;
        EXPECT_GT(v.cdinterval.hi - v.cdinterval.lo, 0.01 * v.cd) << shape.name << count;
        EXPECT_GT(v.clinterval.hi - v.clinterval.lo, 0.01 * std::abs(v.cl)) << shape.name << count;
      }
    }
  }
  const Deck one = sample(shapes()[0], Spacing::cosine, 1);
  EXPECT_NEAR(loadingvalues(one.loading()).cl, truthof(shapes()[0]).cl, 1e-14);
}

TEST(LoadingValues, ZeroLoadsGiveZeroWithoutNotANumber) {
  for (int count : {0, 1, 5, 40}) {
    Deck d = sample(shapes()[0], count > 1 ? Spacing::evenwithtips : Spacing::cosine, count);
    for (double& c : d.ccl) c = 0.0;
    const LoadingValues v = loadingvalues(d.loading());
    for (double x : {v.cl, v.cd, v.e, v.clinterval.lo, v.clinterval.hi, v.cdinterval.lo, v.cdinterval.hi,
                     v.trefftz.cd, v.series.cd}) {
      EXPECT_EQ(x, 0.0) << count;
    }
    EXPECT_FALSE(v.tiploaded);
  }
}

TEST(LoadingValues, BadInputIsNotANumberThroughout) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Deck good = sample(shapes()[0], Spacing::cosine, 6);
  std::vector<Deck> bad(5, good);
  bad[0].y[2] = span / 2 * (1.0 + 1e-12);  // beyond a tip
  bad[1].y[3] = nan;
  bad[2].ccl[1] = inf;
  bad[3].ccl[4] = nan;
  bad[4].ccl.pop_back();  // a load short
  std::vector<Loading> loadings;
  for (const Deck& d : bad) loadings.push_back(d.loading());
  for (double badspan : {0.0, -span, nan, inf}) loadings.push_back({good.y, good.ccl, badspan, sref, true});
  for (double badsref : {0.0, nan}) loadings.push_back({good.y, good.ccl, span, badsref, true});
  for (const Loading& l : loadings) {
    const LoadingValues v = loadingvalues(l);
    for (double x : {v.cl, v.cd, v.e, v.clinterval.lo, v.clinterval.hi, v.cdinterval.lo, v.cdinterval.hi,
                     v.trefftz.cl, v.trefftz.cd, v.series.cd, v.trefftzhalf.cd, v.serieshalf.cd}) {
      EXPECT_TRUE(std::isnan(x));
    }
    EXPECT_FALSE(v.tiploaded);
  }
}

// Two loads at one station are one station with their mean load.
TEST(LoadingValues, AStationGivenTwiceCountsOnce) {
  const Deck deck = sample(shapes()[3], Spacing::cosine, 24);
  Deck twice = deck;
  twice.y.push_back(deck.y[5]);
  twice.ccl.push_back(deck.ccl[5]);
  const LoadingValues a = loadingvalues(deck.loading()), b = loadingvalues(twice.loading());
  EXPECT_NEAR(a.trefftz.cd, b.trefftz.cd, 1e-15);
  EXPECT_NEAR(a.trefftz.cl, b.trefftz.cl, 1e-15);
  EXPECT_LT(relative(b.cd, truthof(shapes()[3]).cd), 1e-3);
}

}  // namespace
