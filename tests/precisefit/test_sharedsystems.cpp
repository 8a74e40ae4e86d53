// Fits of loadings at the same stations through the shared systems: the bits
// of fresh fits, and a held system served only to the stations it was made
// for.
#include "precisefit/sharedsystems.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "vortlin/precisefit.hpp"

namespace vortlinprecise {
namespace {

using std::numbers::pi;

// Stations evenly spaced in angle over a half span, the first at the tip
// where tip is set (a loaded tip has a row of zeros: no normal equations).
std::vector<double> stations(int count, double span, bool tip) {
  std::vector<double> y;
  for (int i = 0; i < count; ++i) {
    const double theta = pi / 2.0 * (tip ? i : i + 0.5) / count;
    y.push_back(span / 2.0 * std::cos(theta));
  }
  return y;
}

// A loading near the elliptic one, varied by shape so that no two are alike.
std::vector<double> loads(const std::vector<double>& y, double span, double shape) {
  std::vector<double> ccl;
  for (const double v : y) {
    const double c = 2.0 * v / span;
    ccl.push_back(std::sqrt(std::max(1.0 - c * c, 0.0)) * (1.0 + shape * c * c) + 0.01 * shape);
  }
  return ccl;
}

std::vector<std::uint64_t> bitsof(const PreciseFit& f) {
  std::vector<std::uint64_t> bits;
  for (const double c : f.coeff) bits.push_back(std::bit_cast<std::uint64_t>(c));
  for (const double v : {f.aspectratio, f.cl, f.cdi, f.e, f.largestresidual, f.condition}) {
    bits.push_back(std::bit_cast<std::uint64_t>(v));
  }
  bits.push_back(static_cast<std::uint64_t>(f.rank));
  bits.push_back(static_cast<std::uint64_t>(f.solver));
  return bits;
}

struct Case {
  const char* name;
  Solver solver;
  int stations;
  int nterms;
  bool symmetric;
  bool tip;
  Solver gives;  // the solver that should give the coefficients
};

class SharedFits : public testing::TestWithParam<Case> {
protected:
  void SetUp() override {
    setsharedbound(sharedbound);
    clearshared();
  }
  void TearDown() override {
    setsharedbound(sharedbound);
    clearshared();
  }
};

// Two loadings at one set of stations, then a third at stations one bit
// away, each against a fresh fit: the second is served the first's system,
// the third is not.
TEST_P(SharedFits, GiveTheBitsOfFreshFitsAndServeOnlyTheSameStations) {
  const Case& c = GetParam();
  const double span = 7.5, sref = 11.0;
  const std::vector<double> y = stations(c.stations, span, c.tip);
  std::vector<double> moved = y;
  moved[1] = std::nextafter(moved[1], 0.0);
  const std::vector<double> first = loads(y, span, 0.3), second = loads(y, span, -0.7);
  const std::vector<double> third = loads(moved, span, 0.3);
  const Loading a{y, first, span, sref, c.symmetric}, b{y, second, span, sref, c.symmetric};
  const Loading d{moved, third, span, sref, c.symmetric};

  const SharedCounts before = sharedcounts();
  const PreciseFit fresha = precisefit(a, c.nterms, c.solver);
  const PreciseFit freshb = precisefit(b, c.nterms, c.solver);
  const PreciseFit freshd = precisefit(d, c.nterms, c.solver);
  if (c.gives == Solver::normalequations && fresha.solver != Solver::normalequations) {
    GTEST_SKIP() << "no LAPACK for the normal equations here";
  }
  ASSERT_EQ(fresha.solver, c.gives);
  ASSERT_NE(bitsof(fresha), bitsof(freshb));  // the loads do reach the coefficients
  // Fresh fits neither ask nor keep.
  EXPECT_EQ(sharedcounts().hits + sharedcounts().misses, before.hits + before.misses);
  EXPECT_EQ(sharedcounts().systems, 0u);

  EXPECT_EQ(bitsof(sharedprecisefit(a, c.nterms, c.solver)), bitsof(fresha));
  EXPECT_EQ(sharedcounts().misses - before.misses, 1u);
  EXPECT_EQ(sharedcounts().hits - before.hits, 0u);
  EXPECT_EQ(bitsof(sharedprecisefit(b, c.nterms, c.solver)), bitsof(freshb));
  EXPECT_EQ(sharedcounts().hits - before.hits, 1u);
  EXPECT_EQ(bitsof(sharedprecisefit(d, c.nterms, c.solver)), bitsof(freshd));
  EXPECT_EQ(sharedcounts().misses - before.misses, 2u);
  EXPECT_EQ(sharedcounts().hits - before.hits, 1u);
  EXPECT_EQ(sharedcounts().systems, 2u);
}

INSTANTIATE_TEST_SUITE_P(
    BothSolvers, SharedFits,
    testing::Values(
        Case{"decomposition", Solver::decomposition, 40, 80, true, false, Solver::decomposition},
        Case{"fewertermsthanpoints", Solver::decomposition, 40, 12, false, false,
             Solver::decomposition},
        Case{"normalequations", Solver::normalequations, 300, 600, true, false,
             Solver::normalequations},
        Case{"automaticlarge", Solver::automatic, 200, 400, false, false,
             Solver::normalequations},
        // The normal equations break down on the tip's row of zeros: the
        // decomposition of the same held system gives the answer.
        Case{"loadedtip", Solver::normalequations, 160, 320, true, true,
             Solver::decomposition}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(SharedSystems, AreFoundBySpanTermsAndSymmetryToo) {
  clearshared();
  const std::vector<double> y = stations(30, 4.0, false), ccl = loads(y, 4.0, 0.2);
  const SharedCounts before = sharedcounts();
  const Loading plain{y, ccl, 4.0, 3.0, true};
  sharedprecisefit(plain, 60);
  // A span, number of terms or symmetry of its own: a new system each, and
  // the bits of a fresh fit.
  const Loading otherspan{y, ccl, std::nextafter(4.0, 5.0), 3.0, true};
  const Loading othersymmetry{y, ccl, 4.0, 3.0, false};
  EXPECT_EQ(bitsof(sharedprecisefit(otherspan, 60)), bitsof(precisefit(otherspan, 60)));
  EXPECT_EQ(bitsof(sharedprecisefit(plain, 61)), bitsof(precisefit(plain, 61)));
  EXPECT_EQ(bitsof(sharedprecisefit(othersymmetry, 60)), bitsof(precisefit(othersymmetry, 60)));
  EXPECT_EQ(sharedcounts().misses - before.misses, 4u);
  EXPECT_EQ(sharedcounts().hits - before.hits, 0u);
  // A different reference area changes only the aspect ratio: the same system.
  const Loading othersref{y, ccl, 4.0, 5.0, true};
  EXPECT_EQ(bitsof(sharedprecisefit(othersref, 60)), bitsof(precisefit(othersref, 60)));
  EXPECT_EQ(sharedcounts().hits - before.hits, 1u);
  clearshared();
}

// One field of a held system's key changed by the least it can change: the
// stations and their loads, the span, the number of terms or the symmetry.
struct KeyField {
  const char* name;
  std::function<void(std::vector<double>& y, double& span, int& nterms, bool& symmetric)> change;
};

void PrintTo(const KeyField& field, std::ostream* os) { *os << field.name; }

class SharedSystemKey : public testing::TestWithParam<KeyField> {};

// After a fit at thirty stations, a fit whose key differs in one field alone
// makes a system of its own and has a fresh fit's bits.
TEST_P(SharedSystemKey, AnyFieldOfItsOwnIsAnotherSystem) {
  setsharedbound(sharedbound);
  clearshared();
  const std::vector<double> y = stations(30, 4.0, false), ccl = loads(y, 4.0, 0.2);
  const SharedCounts before = sharedcounts();
  sharedprecisefit(Loading{y, ccl, 4.0, 3.0, true}, 60);
  std::vector<double> othery = y;
  double span = 4.0;
  int nterms = 60;
  bool symmetric = true;
  GetParam().change(othery, span, nterms, symmetric);
  const std::vector<double> otherccl = loads(othery, span, 0.2);
  const Loading other{othery, otherccl, span, 3.0, symmetric};
  EXPECT_EQ(bitsof(sharedprecisefit(other, nterms)), bitsof(precisefit(other, nterms)));
  EXPECT_EQ(sharedcounts().misses - before.misses, 2u);
  EXPECT_EQ(sharedcounts().hits - before.hits, 0u);
  EXPECT_EQ(sharedcounts().systems, 2u);
  clearshared();
}

INSTANTIATE_TEST_SUITE_P(
    Fields, SharedSystemKey,
    testing::Values(
        KeyField{"firststation",
                 [](std::vector<double>& y, double&, int&, bool&) {
                   y.front() = std::nextafter(y.front(), 0.0);
                 }},
        KeyField{"middlestation",
                 [](std::vector<double>& y, double&, int&, bool&) {
                   y[15] = std::nextafter(y[15], 0.0);
                 }},
        KeyField{"laststation",
                 [](std::vector<double>& y, double&, int&, bool&) {
                   y.back() = std::nextafter(y.back(), 0.0);
                 }},
        KeyField{"onemorestation",
                 [](std::vector<double>& y, double&, int&, bool&) { y.push_back(0.0); }},
        KeyField{"span",
                 [](std::vector<double>&, double& span, int&, bool&) {
                   span = std::nextafter(span, 5.0);
                 }},
        KeyField{"terms", [](std::vector<double>&, double&, int& nterms, bool&) { nterms -= 1; }},
        KeyField{"symmetry",
                 [](std::vector<double>&, double&, int&, bool& symmetric) { symmetric = false; }}),
    [](const testing::TestParamInfo<KeyField>& info) { return std::string(info.param.name); });

struct SystemSize {
  int stations;
  int nterms;
};

void PrintTo(const SystemSize& size, std::ostream* os) {
  *os << size.stations << " stations, " << size.nterms << " terms";
}

class SharedSystemBytes : public testing::TestWithParam<SystemSize> {};

// A held system counts 8 (2 stations terms + stations^2) bytes, the scaled
// sines and the normal equations' factor: the bound keeps a system of
// exactly that many bytes and refuses it one byte less.
TEST_P(SharedSystemBytes, AreEightForTwiceStationsTimesTermsAndStationsSquared) {
  const auto [count, nterms] = GetParam();
  const std::size_t s = static_cast<std::size_t>(count), t = static_cast<std::size_t>(nterms);
  const std::size_t expected = 8 * (2 * s * t + s * s);
  const std::vector<double> y = stations(count, 3.0, false), ccl = loads(y, 3.0, 0.4);
  const Loading loading{y, ccl, 3.0, 2.0, true};
  setsharedbound(sharedbound);
  clearshared();
  sharedprecisefit(loading, nterms);
  EXPECT_EQ(sharedcounts().systems, 1u);
  EXPECT_EQ(sharedcounts().bytes, expected);

  clearshared();
  setsharedbound(expected - 1);
  sharedprecisefit(loading, nterms);
  EXPECT_EQ(sharedcounts().systems, 0u) << "kept within a bound one byte short of it";
  setsharedbound(expected);
  sharedprecisefit(loading, nterms);
  EXPECT_EQ(sharedcounts().systems, 1u);
  EXPECT_EQ(sharedcounts().bytes, expected);
  setsharedbound(sharedbound);
  clearshared();
}

INSTANTIATE_TEST_SUITE_P(Sizes, SharedSystemBytes,
                         testing::Values(SystemSize{20, 40}, SystemSize{33, 7}, SystemSize{5, 1},
                                         SystemSize{200, 400}),
                         [](const testing::TestParamInfo<SystemSize>& info) {
                           return std::to_string(info.param.stations) + "stations" +
                                  std::to_string(info.param.nterms) + "terms";
                         });

TEST(SharedSystems, KeepWithinTheBoundLeastRecentlyUsedGoingFirst) {
  clearshared();
  const std::vector<double> y1 = stations(20, 2.0, false), y2 = stations(21, 2.0, false),
                            y3 = stations(22, 2.0, false);
  const std::vector<double> c1 = loads(y1, 2.0, 0.1), c2 = loads(y2, 2.0, 0.1),
                            c3 = loads(y3, 2.0, 0.1);
  const Loading l1{y1, c1, 2.0, 1.0, true}, l2{y2, c2, 2.0, 1.0, true}, l3{y3, c3, 2.0, 1.0, true};
  // Room for two of the three.
  setsharedbound(systembytes(21, 40) + systembytes(22, 40));
  sharedprecisefit(l1, 40);
  sharedprecisefit(l2, 40);
  sharedprecisefit(l1, 40);  // l1 used last: l2 goes when l3 comes
  sharedprecisefit(l3, 40);
  EXPECT_EQ(sharedcounts().systems, 2u);
  EXPECT_LE(sharedcounts().bytes, systembytes(21, 40) + systembytes(22, 40));
  SharedCounts before = sharedcounts();
  sharedprecisefit(l1, 40);
  EXPECT_EQ(sharedcounts().hits - before.hits, 1u);
  before = sharedcounts();
  EXPECT_EQ(bitsof(sharedprecisefit(l2, 40)), bitsof(precisefit(l2, 40)));
  EXPECT_EQ(sharedcounts().misses - before.misses, 1u);
  // A bound of 0 keeps nothing: every fit makes its own system.
  setsharedbound(0);
  EXPECT_EQ(sharedcounts().systems, 0u);
  EXPECT_EQ(sharedcounts().bytes, 0u);
  before = sharedcounts();
  EXPECT_EQ(bitsof(sharedprecisefit(l1, 40)), bitsof(precisefit(l1, 40)));
  EXPECT_EQ(bitsof(sharedprecisefit(l1, 40)), bitsof(precisefit(l1, 40)));
  EXPECT_EQ(sharedcounts().hits - before.hits, 0u);
  EXPECT_EQ(sharedcounts().systems, 0u);
  setsharedbound(sharedbound);
  clearshared();
}

// Eight threads fitting loadings at one set of stations at once, on both
// solvers: the pieces are made once and each fit is a fresh fit's bits.
TEST(SharedSystems, ServeThreadsFittingAtOnce) {
  for (const Solver solver : {Solver::decomposition, Solver::normalequations}) {
    clearshared();
    const int count = solver == Solver::decomposition ? 60 : 200;
    const std::vector<double> y = stations(count, 3.0, false);
    std::vector<std::vector<double>> ccl;
    std::vector<std::vector<std::uint64_t>> fresh;
    for (int k = 0; k < 8; ++k) {
      ccl.push_back(loads(y, 3.0, 0.1 * k - 0.4));
      fresh.push_back(bitsof(precisefit(Loading{y, ccl[k], 3.0, 2.0, false}, 2 * count, solver)));
    }
    std::vector<std::vector<std::uint64_t>> shared(8);
    std::vector<std::thread> threads;
    for (int k = 0; k < 8; ++k) {
      threads.emplace_back([&, k] {
        shared[k] = bitsof(sharedprecisefit(Loading{y, ccl[k], 3.0, 2.0, false}, 2 * count, solver));
      });
    }
    for (std::thread& t : threads) t.join();
    for (int k = 0; k < 8; ++k) EXPECT_EQ(shared[k], fresh[k]) << k;
    EXPECT_EQ(sharedcounts().systems, 1u);
  }
  clearshared();
}

}  // namespace
}  // namespace vortlinprecise
