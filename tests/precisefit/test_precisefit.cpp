#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "vortlin/precisefit.hpp"

namespace vortlinprecise {
namespace {

using std::numbers::pi;

// A loading sampled from a known series at npts stations spaced evenly in
// angle, strictly inside one half span (symmetric) or the whole span.
struct SampledSeries {
  std::vector<double> y;
  std::vector<double> ccl;
};

SampledSeries sampleseries(const std::vector<double>& coeff, double span, bool symmetric,
                           int npts) {
  SampledSeries s;
  const double last = symmetric ? pi / 2.0 : pi;
  for (int i = 1; i <= npts; ++i) {
    const double theta = last * (i - 0.5) / npts;
    double sum = 0.0;
    for (std::size_t j = 0; j < coeff.size(); ++j) {
      const double n = symmetric ? 2.0 * j + 1.0 : j + 1.0;
      sum += coeff[j] * std::sin(n * theta);
    }
    s.y.push_back(span / 2.0 * std::cos(theta));
    s.ccl.push_back(4.0 * span * sum);
  }
  return s;
}

PreciseFit fitof(const SampledSeries& s, double span, double sref, bool symmetric, int nterms) {
  return precisefit(Loading{s.y, s.ccl, span, sref, symmetric}, nterms);
}

TEST(Weights, GrowWithTheFourthPowerOfTheHarmonic) {
  EXPECT_DOUBLE_EQ(weight(true, 1), pi / 2.0);
  EXPECT_DOUBLE_EQ(weight(true, 2), 81.0 * pi / 2.0);
  EXPECT_DOUBLE_EQ(weight(false, 1), pi);
  EXPECT_DOUBLE_EQ(weight(false, 3), 81.0 * pi);
}

// A short series with known e = c1^2 / sum n c^2, sampled at more stations
// than terms or exactly as many: only that series passes through them all.
struct KnownSeries {
  const char* name;
  bool symmetric;
  std::vector<double> coeff;
  double expectede;  // worked out by hand from coeff
  int npts;
  int nterms;
};

void PrintTo(const KnownSeries& c, std::ostream* os) { *os << c.name; }

class KnownSeriesFit : public ::testing::TestWithParam<KnownSeries> {};

TEST_P(KnownSeriesFit, ReturnsTheSeriesCoefficientsAndItsEfficiency) {
  const KnownSeries& c = GetParam();
  const double span = 10.0, sref = 20.0;  // AR 5
  const PreciseFit fit =
      fitof(sampleseries(c.coeff, span, c.symmetric, c.npts), span, sref, c.symmetric, c.nterms);
  ASSERT_EQ(fit.coeff.size(), static_cast<std::size_t>(c.nterms));
  for (std::size_t j = 0; j < fit.coeff.size(); ++j) {
    const double expected = j < c.coeff.size() ? c.coeff[j] : 0.0;
    EXPECT_NEAR(fit.coeff[j], expected, 1e-14) << "coefficient " << j + 1;
  }
  EXPECT_NEAR(fit.aspectratio, 5.0, 1e-15);
  EXPECT_NEAR(fit.cl, 5.0 * pi * c.coeff[0], 1e-13);
  EXPECT_NEAR(fit.e, c.expectede, 1e-12);
  EXPECT_NEAR(fit.cdi, fit.cl * fit.cl / (pi * 5.0 * c.expectede), 1e-13);
  EXPECT_LT(fit.largestresidual, 1e-13);
  EXPECT_EQ(fit.rank, std::min(c.npts, c.nterms));
  EXPECT_GE(fit.condition, 1.0);
  EXPECT_LT(fit.condition, 1e8);
}

INSTANTIATE_TEST_SUITE_P(
    Series, KnownSeriesFit,
    ::testing::Values(
        // sum n c^2 = 0.0025 + 3 * 0.000025 + 5 * 0.000004 = 0.002595
        KnownSeries{
            "symmetric_overdetermined", true, {0.05, 0.005, -0.002}, 0.0025 / 0.002595, 12, 6},
        KnownSeries{
            "symmetric_interpolating", true, {0.05, 0.005, -0.002}, 0.0025 / 0.002595, 8, 8},
        // sum n c^2 = 0.0016 + 2 * 0.0001 + 3 * 0.000009 + 4 * 0.000001 = 0.001831
        KnownSeries{"asymmetric_overdetermined",
                    false,
                    {0.04, 0.01, -0.003, 0.001},
                    0.0016 / 0.001831,
                    20,
                    8},
        KnownSeries{"asymmetric_interpolating",
                    false,
                    {0.04, 0.01, -0.003, 0.001},
                    0.0016 / 0.001831,
                    10,
                    10}),
    [](const auto& info) { return info.param.name; });

TEST(EllipticLoading, HasSpanEfficiencyOne) {
  // ccl = c0 sqrt(1 - (2y/b)^2) is 4 b (c0 / 4b) sin theta: one coefficient.
  const double span = 10.0, sref = 20.0, c0 = 2.0;
  const SampledSeries s = sampleseries({c0 / (4.0 * span)}, span, true, 10);
  for (std::size_t i = 0; i < s.y.size(); ++i) {
    ASSERT_NEAR(s.ccl[i], c0 * std::sqrt(1.0 - std::pow(2.0 * s.y[i] / span, 2)), 1e-14);
  }
  const PreciseFit square = fitof(s, span, sref, true, 10);
  EXPECT_NEAR(square.coeff[0], 0.05, 1e-15);
  EXPECT_NEAR(square.e, 1.0, 1e-12);
  EXPECT_NEAR(square.cdi, ellipticdrag(square.cl, 5.0), 1e-15);
  // With twice the terms the minimum-norm series may spread a little into the
  // higher harmonics, which can only lower e.
  const PreciseFit wide = fitof(s, span, sref, true, 20);
  EXPECT_NEAR(wide.e, 1.0, 1e-6);
  EXPECT_LE(wide.e, 1.0 + 1e-12);
  EXPECT_LT(wide.largestresidual, 1e-13);
}

TEST(SinglePoint, WeightsShareTheLoadByTheirReciprocals) {
  // One station at y = 0: sin(theta) = 1, sin(3 theta) = -1, r = 2 / 40.
  // Least w1 c1^2 + w3 c3^2 with c1 - c3 = r and w3 = 81 w1 gives
  // c1 = 81 r / 82, c3 = -r / 82.
  const std::vector<double> y{0.0}, ccl{2.0};
  const PreciseFit fit = precisefit(Loading{y, ccl, 10.0, 20.0, true}, 2);
  ASSERT_EQ(fit.coeff.size(), 2u);
  EXPECT_NEAR(fit.coeff[0], 0.05 * 81.0 / 82.0, 1e-16);
  EXPECT_NEAR(fit.coeff[1], -0.05 / 82.0, 1e-16);
  EXPECT_NEAR(fit.cdi, pi * 5.0 * (std::pow(0.05 * 81 / 82, 2) + 3 * std::pow(0.05 / 82, 2)),
              1e-15);
}

TEST(LoadedTip, CannotBeReachedAndShowsInResidualAndCondition) {
  // Every sine vanishes at the tip, so the load there stays unfitted.
  const std::vector<double> y{0.0, 2.0, 5.0}, ccl{2.0, 1.8, 0.25};
  const PreciseFit fit = precisefit(Loading{y, ccl, 10.0, 20.0, true}, 6);
  EXPECT_NEAR(fit.largestresidual, 0.25, 1e-12);
  EXPECT_EQ(fit.rank, 2);
  EXPECT_GT(fit.condition, 1e12);
}

TEST(SymmetricPairs, AreConsistentForASymmetricLoadingFittedWithAllHarmonics) {
  const std::vector<double> y{-3.0, -1.0, 1.0, 3.0}, ccl{1.6, 1.96, 1.96, 1.6};
  const PreciseFit fit = precisefit(Loading{y, ccl, 10.0, 20.0, false}, 8);
  EXPECT_LT(fit.largestresidual, 1e-13);
  for (std::size_t j = 1; j < fit.coeff.size(); j += 2) {
    EXPECT_NEAR(fit.coeff[j], 0.0, 1e-15) << "even harmonic " << j + 1;
  }
}

TEST(Degenerate, NoPointsGiveZeroCoefficientsAndConditionOne) {
  const PreciseFit fit = precisefit(Loading{{}, {}, 10.0, 20.0, true}, 3);
  EXPECT_EQ(fit.coeff, (std::vector<double>{0.0, 0.0, 0.0}));
  EXPECT_EQ(fit.cl, 0.0);
  EXPECT_EQ(fit.largestresidual, 0.0);
  EXPECT_EQ(fit.condition, 1.0);
}

TEST(Degenerate, NoTermsLeaveEveryLoadUnfitted) {
  const std::vector<double> y{0.0, 2.0}, ccl{2.0, -3.0};
  for (int nterms : {0, -4}) {
    const PreciseFit fit = precisefit(Loading{y, ccl, 10.0, 20.0, true}, nterms);
    EXPECT_TRUE(fit.coeff.empty());
    EXPECT_EQ(fit.cl, 0.0);
    EXPECT_EQ(fit.cdi, 0.0);
    EXPECT_EQ(fit.largestresidual, 3.0);
    EXPECT_TRUE(std::isinf(fit.condition));
  }
}

struct BadInput {
  const char* name;
  std::vector<double> y;
  std::vector<double> ccl;
  double span;
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class UnfittableLoading : public ::testing::TestWithParam<BadInput> {};

TEST_P(UnfittableLoading, GivesNotANumberThroughout) {
  const BadInput& c = GetParam();
  const PreciseFit fit = precisefit(Loading{c.y, c.ccl, c.span, 20.0, true}, 4);
  ASSERT_EQ(fit.coeff.size(), 4u);
  for (double v : fit.coeff) EXPECT_TRUE(std::isnan(v));
  EXPECT_TRUE(std::isnan(fit.cl));
  EXPECT_TRUE(std::isnan(fit.cdi));
  EXPECT_TRUE(std::isnan(fit.largestresidual));
  EXPECT_TRUE(std::isnan(fit.condition));
  EXPECT_EQ(fit.rank, 0);
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Inputs, UnfittableLoading,
    ::testing::Values(BadInput{"beyond_tip", {0.0, 5.5}, {2.0, 0.0}, 10.0},
                      BadInput{"zero_span", {0.0, 1.0}, {2.0, 1.0}, 0.0},
                      BadInput{"load_not_a_number", {0.0, 1.0}, {2.0, nan}, 10.0},
                      BadInput{"fewer_loads_than_stations", {0.0, 1.0}, {2.0}, 10.0}),
    [](const auto& info) { return info.param.name; });

TEST(ZeroArea, GivesInfiniteLiftAndDrag) {
  const std::vector<double> y{0.0}, ccl{2.0};
  const PreciseFit fit = precisefit(Loading{y, ccl, 10.0, 0.0, true}, 1);
  EXPECT_NEAR(fit.coeff[0], 0.05, 1e-16);
  EXPECT_TRUE(std::isinf(fit.cl));
  EXPECT_TRUE(std::isinf(fit.cdi));
}

TEST(Loadings, SeriesAndEllipseAtKnownStations) {
  // b = 10, sref = 20: AR 5, so CL = 5 pi c1 and c1 = 0.05 for CL = pi / 4.
  const double cl = pi / 4.0;
  EXPECT_NEAR(ellipticloading(cl, 10.0, 20.0, 0.0), 2.0, 1e-15);
  EXPECT_NEAR(ellipticloading(cl, 10.0, 20.0, -2.5), 2.0 * std::sqrt(0.75), 1e-15);
  EXPECT_EQ(ellipticloading(cl, 10.0, 20.0, 5.0), 0.0);
  EXPECT_EQ(ellipticloading(cl, 10.0, 20.0, 6.0), 0.0);
  const std::vector<double> coeff{0.05, 0.01};
  // y = 0: theta = pi/2, sin 3 theta = -1: 40 (0.05 - 0.01).
  EXPECT_NEAR(seriesloading(coeff, 10.0, true, 0.0), 1.6, 1e-14);
  // Asymmetric, theta = pi/2: sin 2 theta = 0.
  EXPECT_NEAR(seriesloading(coeff, 10.0, false, 0.0), 2.0, 1e-14);
  EXPECT_NEAR(seriesloading(coeff, 10.0, true, 5.0), 0.0, 1e-15);
}

TEST(Coefficients, GiveLiftDragAndEfficiency) {
  const std::vector<double> coeff{0.1, 0.02};
  // Symmetric: sum n c^2 = 0.01 + 3 * 0.0004; asymmetric: 0.01 + 2 * 0.0004.
  EXPECT_NEAR(liftcoefficient(coeff, 4.0), 0.4 * pi, 1e-15);
  EXPECT_NEAR(induceddrag(coeff, true, 4.0), 4.0 * pi * 0.0112, 1e-15);
  EXPECT_NEAR(induceddrag(coeff, false, 4.0), 4.0 * pi * 0.0108, 1e-15);
  EXPECT_NEAR(spanefficiency(0.4 * pi, 4.0 * pi * 0.0112, 4.0), 0.01 / 0.0112, 1e-15);
  EXPECT_NEAR(ellipticdrag(0.4 * pi, 4.0), 0.04 * pi, 1e-15);
  EXPECT_EQ(liftcoefficient({}, 4.0), 0.0);
}

// A long series of coefficients falling off as 1/n^2 with signs that do not
// repeat: enough harmonics to turn through several restarts of the sines.
std::vector<double> longseries(int count) {
  std::vector<double> coeff;
  for (int j = 1; j <= count; ++j) {
    coeff.push_back(((j * 7919) % 13 - 6) / (6.0 * j * j));
  }
  return coeff;
}

TEST(Loadings, OfManyHarmonicsAreTheSumOfTheirSines) {
  const double span = 10.0;
  const std::vector<double> coeff = longseries(200);
  for (const bool symmetric : {true, false}) {
    for (const double y : {0.0, 0.3, 2.5, 4.9, 4.999999, -1.7, -4.99}) {
      const double theta = std::acos(2.0 * y / span);
      double sum = 0.0, size = 0.0;
      for (std::size_t j = 0; j < coeff.size(); ++j) {
        const double n = static_cast<double>(harmonic(symmetric, static_cast<int>(j) + 1));
        sum += coeff[j] * std::sin(n * theta);
        size += std::abs(coeff[j]);
      }
      EXPECT_NEAR(seriesloading(coeff, span, symmetric, y), 4.0 * span * sum,
                  1e-13 * 4.0 * span * size)
          << (symmetric ? "symmetric" : "asymmetric") << " y = " << y;
    }
  }
}

// The sines made once for many sets of coefficients give seriesloading's
// bits at every station: its restarts, both symmetries, stations at and
// beyond a tip (not-a-number), fewer and more terms than a restart's run.
TEST(Loadings, AtManyStationsAreSeriesloadingBitForBit) {
  const double span = 10.0;
  const std::vector<double> y = {0.0, 0.3, 2.5, 4.9, 4.999999, 5.0, -1.7, -4.99, 5.5};
  for (const bool symmetric : {true, false}) {
    for (const int terms : {0, 1, 31, 33, 200}) {
      const SeriesAtStations series(y, span, symmetric, static_cast<std::size_t>(terms));
      for (const int shift : {0, 5}) {  // two sets of coefficients through one table
        std::vector<double> coeff = longseries(terms + shift);
        coeff.erase(coeff.begin(), coeff.begin() + shift);
        std::vector<double> at(y.size());
        series.loading(coeff, at);
        for (std::size_t i = 0; i < y.size(); ++i) {
          const double single = seriesloading(coeff, span, symmetric, y[i]);
          EXPECT_TRUE(std::memcmp(&at[i], &single, sizeof single) == 0)
              << (symmetric ? "symmetric" : "asymmetric") << ", " << terms << " terms, y = " << y[i]
              << ": " << at[i] << " against " << single;
        }
      }
    }
  }
}

TEST(Loadings, AtManyStationsOfOtherSizesAreNotANumber) {
  const std::vector<double> y = {1.0, 2.0};
  const SeriesAtStations series(y, 10.0, true, 3);
  std::vector<double> at(2, 0.0);
  series.loading(std::vector<double>{0.1, 0.2}, at);
  EXPECT_TRUE(std::isnan(at[0]) && std::isnan(at[1]));
  std::vector<double> three(3, 0.0);
  series.loading(std::vector<double>{0.1, 0.2, 0.3}, three);
  EXPECT_TRUE(std::isnan(three[2]));
}

// Many stations and terms: the system is built in runs of harmonics (and
// on several threads where the machine has them), and the fit still finds
// the one series through every load.
TEST(LargeSystems, RecoverTheSeriesTheLoadsCameFrom) {
  const double span = 10.0, sref = 20.0;
  for (const bool symmetric : {true, false}) {
    const std::vector<double> coeff = longseries(40);
    const PreciseFit fit =
        fitof(sampleseries(coeff, span, symmetric, 500), span, sref, symmetric, 450);
    ASSERT_EQ(fit.coeff.size(), 450u);
    for (std::size_t j = 0; j < fit.coeff.size(); ++j) {
      EXPECT_NEAR(fit.coeff[j], j < coeff.size() ? coeff[j] : 0.0, 1e-11)
          << "coefficient " << j + 1;
    }
    EXPECT_LT(fit.largestresidual, 1e-11);
  }
}

// From 150 stations the normal equations give the condition number from
// their Cholesky factor; it must be the one the decomposition gives from
// the singular values of the system itself.
TEST(LargeSystems, NormalEquationsGiveTheDecompositionsConditionNumber) {
  const double span = 10.0, sref = 20.0;
  for (const bool symmetric : {true, false}) {
    const SampledSeries s = sampleseries({0.05, 0.004}, span, symmetric, 300);
    const Loading loading{s.y, s.ccl, span, sref, symmetric};
    const PreciseFit fast = precisefit(loading, 600, Solver::normalequations);
    const PreciseFit reference = precisefit(loading, 600, Solver::decomposition);
    ASSERT_EQ(fast.solver, Solver::normalequations);
    EXPECT_GT(reference.condition, 1e4);
    EXPECT_NEAR(fast.condition, reference.condition, 1e-7 * reference.condition)
        << (symmetric ? "symmetric" : "asymmetric");
    EXPECT_NEAR(fast.cl, reference.cl, 1e-12);
    EXPECT_NEAR(fast.cdi, reference.cdi, 1e-12);
  }
}

// The same from 150 to 400 stations, where the singular value
// decomposition of the system itself is affordable, at stations evenly in
// angle (the smallest singular values in the tightest cluster) and evenly
// along the span. The normal matrix holds the smallest singular value only
// squared, sigma^2 = lambda / kappa^2 of its largest eigenvalue lambda, so
// its rounding (eps lambda) may move it by eps kappa^2, relative; it moves
// it by a tenth to a hundredth of that (2e-9 to 6e-7 here, whatever
// OpenBLAS's thread count), far less than the gaps in the cluster.
struct ConditionCase {
  int npts;
  bool symmetric;
  bool evenlyiny;
};

void PrintTo(const ConditionCase& c, std::ostream* os) {
  *os << c.npts << (c.symmetric ? " symmetric" : " asymmetric")
      << (c.evenlyiny ? " even in y" : " even in angle");
}

class ConditionNumber : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(ConditionNumber, FromTheFactorIsTheSystemsOwn) {
  const ConditionCase c = GetParam();
  const double span = 10.0, sref = 20.0;
  SampledSeries s = sampleseries({0.05, 0.004}, span, c.symmetric, c.npts);
  if (c.evenlyiny) {
    for (int i = 0; i < c.npts; ++i) {
      const double fraction = (i + 0.5) / c.npts;
      s.y[static_cast<std::size_t>(i)] =
          span / 2.0 * (c.symmetric ? 1.0 - fraction : 1.0 - 2.0 * fraction);
    }
  }
  const Loading loading{s.y, s.ccl, span, sref, c.symmetric};
  const PreciseFit fast = precisefit(loading, 2 * c.npts, Solver::normalequations);
  if (fast.solver != Solver::normalequations) GTEST_SKIP() << "no LAPACK for the normal equations here";
  const PreciseFit reference = precisefit(loading, 2 * c.npts, Solver::decomposition);
  EXPECT_GT(reference.condition, 1e4);
  const double squared = std::numeric_limits<double>::epsilon() / 2.0 * reference.condition *
                         reference.condition;
  EXPECT_NEAR(fast.condition, reference.condition,
              std::max(1e-7, squared / 4.0) * reference.condition);
}

INSTANTIATE_TEST_SUITE_P(
    LargeSystems, ConditionNumber,
    ::testing::Values(ConditionCase{150, true, false}, ConditionCase{150, false, false},
                      ConditionCase{400, true, false}, ConditionCase{400, false, false},
                      ConditionCase{250, true, true}, ConditionCase{400, false, true}),
    [](const auto& info) {
      return (info.param.symmetric ? std::string("sym_") : std::string("asym_")) +
             (info.param.evenlyiny ? "even_" : "cosine_") + std::to_string(info.param.npts);
    });

// The automatic solver takes the normal equations from exactly 150 stations
// on and decomposes below; both give the one series through the loads.
TEST(LargeSystems, TheAutomaticSolverTurnsToTheNormalEquationsAt150Stations) {
  const double span = 10.0, sref = 20.0;
  const SampledSeries at = sampleseries({0.05, 0.004}, span, true, 150);
  if (precisefit(Loading{at.y, at.ccl, span, sref, true}, 300, Solver::normalequations).solver !=
      Solver::normalequations)
    GTEST_SKIP() << "no LAPACK for the normal equations here";
  for (const int npts : {149, 150}) {
    const SampledSeries s = sampleseries({0.05, 0.004}, span, true, npts);
    const PreciseFit fit = precisefit(Loading{s.y, s.ccl, span, sref, true}, 2 * npts);
    EXPECT_EQ(fit.solver, npts >= 150 ? Solver::normalequations : Solver::decomposition) << npts;
    EXPECT_NEAR(fit.coeff[0], 0.05, 1e-12) << npts;
  }
}

}  // namespace
}  // namespace vortlinprecise
