// The rule that certifies the double-precision fit, measured: the exact
// solution of each deck's problem in extended precision (the minimum-norm
// solution of the weighted sine system, by a complete orthogonal
// decomposition in long double, 11 more bits than double) against the
// double-precision fit. Its relative error in CL and CD stays below its
// condition times the double rounding unit (the uncertainty the
// certification reads), so a fit certified at that uncertainty at most
// certifiedlimit is right to a hundredth of the default tolerance.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "check/checkdeck.hpp"
#include "check/comparison.hpp"
#include "deckfixtures.hpp"

namespace vortlincheck {
namespace {

using Real = long double;
using Matrix = Eigen::Matrix<Real, Eigen::Dynamic, Eigen::Dynamic>;
using Vector = Eigen::Matrix<Real, Eigen::Dynamic, 1>;

struct Exact {
  Real cl = 0;
  Real cd = 0;
};

// The minimum-norm u of (S W^-1/2) u = ccl / (4 span) in long double, and
// the CL and CD of its coefficients coeff(j) = u(j) / sqrt(w(j)).
Exact extendedfit(const vortlin::DeckRecord& deck) {
  const bool symmetric = deck.symloading != 0;
  const auto rows = static_cast<Eigen::Index>(deck.y.size());
  const Eigen::Index cols = deck.nterms;
  const Real pi = std::numbers::pi_v<Real>;
  Matrix a(rows, cols);
  Vector rhs(rows);
  for (Eigen::Index i = 0; i < rows; ++i) {
    const Real theta = std::acos(Real(2) * deck.y[static_cast<std::size_t>(i)] / deck.span);
    for (Eigen::Index j = 0; j < cols; ++j) {
      const Real n = static_cast<Real>(vortlinprecise::harmonic(symmetric, j + 1));
      const Real w = n * n * n * n * (symmetric ? pi / 2 : pi);
      a(i, j) = std::sin(n * theta) / std::sqrt(w);
    }
    rhs(i) = Real(deck.ccl[static_cast<std::size_t>(i)]) / (Real(4) * deck.span);
  }
  const Vector u = a.completeOrthogonalDecomposition().solve(rhs);
  const Real ar = Real(deck.span) * deck.span / deck.sref;
  Exact e;
  for (Eigen::Index j = 0; j < cols; ++j) {
    const Real n = static_cast<Real>(vortlinprecise::harmonic(symmetric, j + 1));
    const Real coeff = u(j) / std::sqrt(n * n * n * n * (symmetric ? pi / 2 : pi));
    if (j == 0) e.cl = pi * ar * coeff;
    e.cd += pi * ar * n * coeff * coeff;
  }
  return e;
}

// An 80-station rolling wing over the whole span with two stations close
// together near the root: the closer the pair, the larger the condition.
// Rough loads (the second of the pair a thousandth off the first) make the
// exact series swing between the pair, and its drag huge: the digits
// rounding can cost then show in CD.
vortlin::DeckRecord closepair(double apart, double roughness) {
  vortlin::DeckRecord deck = testing::emptydeck(10.0f, 16.0f);
  deck.symloading = 0;
  std::vector<double> eta;
  for (int i = 0; i < 78; ++i) eta.push_back(std::cos(std::numbers::pi * (i + 0.5) / 78));
  eta.push_back(0.002);
  eta.push_back(0.002 + apart);
  std::sort(eta.begin(), eta.end());
  for (const double e : eta) {
    const double root = std::sqrt(1.0 - e * e);
    const double rough = e == 0.002 + apart ? 1.0 + roughness : 1.0;
    testing::addpoint(deck, 5.0 * e, (1.5 - 0.4 * e) * root * rough);
  }
  deck.nterms = 2 * deck.npts;
  return deck;
}

struct Measured {
  std::string name;
  vortlin::DeckRecord deck;
};

void PrintTo(const Measured& m, std::ostream* os) { *os << m.name; }

std::vector<Measured> measureddecks() {
  std::vector<Measured> decks;
  for (const char* name : {"golden/asym_cosine_300/asym_cosine_300.ccl",
                           "golden/asym_even_400/asym_even_400.ccl",
                           "golden/rect_ar6_cos20/rect_ar6_cos20.ccl",
                           "golden/cosine_100/cosine_100.ccl",
                           "decks/keywords_any_case.ccl",
                           "decks/settings_kept_and_replaced.ccl"}) {
    vortlin::DeckRecord deck;
    if (readdeckfile(std::string(VORTLIN_FIXTURES) + "/" + name, deck).empty()) {
      decks.push_back({name, deck});
    }
  }
  decks.push_back({"elliptic", testing::ellipticdeck()});
  decks.push_back({"aileron", testing::ailerondeck()});
  decks.push_back({"kinked", testing::kinkeddeck()});
  for (const int exponent : {4, 6, 8, 9, 10}) {
    const std::string name = "close pair 1e-" + std::to_string(exponent);
    decks.push_back({name, closepair(std::pow(10.0, -exponent), 0.0)});
    decks.push_back({name + " rough", closepair(std::pow(10.0, -exponent), 1e-3)});
  }
  return decks;
}

class Certification : public ::testing::TestWithParam<Measured> {};

TEST_P(Certification, BoundsTheDoubleFitsErrorByItsUncertainty) {
  const vortlin::DeckRecord& deck = GetParam().deck;
  ASSERT_GT(deck.npts, 0) << GetParam().name;
  const vortlinprecise::PreciseFit precise = doublefit(deck);
  ASSERT_TRUE(std::isfinite(precise.cl)) << GetParam().name;
  const vortlincheck::Certification c = certify(deck, precise);
  const Exact exact = extendedfit(deck);
  const double clerror = std::abs(static_cast<double>((precise.cl - exact.cl) / exact.cl));
  const double cderror = std::abs(static_cast<double>((precise.cdi - exact.cd) / exact.cd));
  char measured[96];
  std::snprintf(measured, sizeof measured, "condition %.3e, error %.3e", precise.condition,
                std::max(clerror, cderror));
  RecordProperty("measured", measured);
  // The product bounds the error found, to a small factor.
  EXPECT_LE(clerror, std::max(4.0 * c.uncertainty, 1e-15)) << "condition " << precise.condition;
  EXPECT_LE(cderror, std::max(4.0 * c.uncertainty, 1e-15)) << "condition " << precise.condition;
  if (c.certified) {
    EXPECT_LE(std::max(clerror, cderror), certifiedlimit);
  }
}

INSTANTIATE_TEST_SUITE_P(Decks, Certification, ::testing::ValuesIn(measureddecks()),
                         [](const auto& info) {
                           std::string name;
                           for (char ch : info.param.name) {
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace vortlincheck
