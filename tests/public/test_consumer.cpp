// A program of a library user: it is built with include/ as its only include
// path, so it sees the public headers and nothing of the libraries' insides.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "vortlin/arrayfailure.hpp"
#include "vortlin/deck.hpp"
#include "vortlin/factorised.hpp"
#include "vortlin/loadingvalues.hpp"
#include "vortlin/precisefit.hpp"
#include "vortlin/systemcache.hpp"
#include "vortlin/vortlindrag.hpp"

namespace {

// An elliptic loading of first coefficient c1 = c0 / (4 span) over half a
// span of 10, as a deck would give it.
constexpr double c0 = 2.0;
constexpr double span = 10.0;
// Works out to 2 / (4 * 10) = 0.05, the figure from which the tests derive their expected CL and
// drag.
constexpr double c1 = c0 / (4.0 * span);

// Five stations at y = 0 to 4 on a half span of 5, so eta runs from 0 to 0.8 and the loading falls
// from 2.0 to 1.2, with no station at the tip itself. As many terms as stations are asked for. The
// symmetry flag is not set here, so the tests that pass deck.symloading use the record's own
// default.
vortlin::DeckRecord ellipticdeck() {
  vortlin::DeckRecord deck;
  deck.span = static_cast<float>(span);
  deck.sref = 20.0f;
  for (const float y : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f}) {
    const double eta = 2.0 * y / span;
    deck.y.push_back(y);
    deck.ccl.push_back(static_cast<float>(c0 * std::sqrt(1.0 - eta * eta)));
  }
  deck.npts = static_cast<std::int32_t>(deck.y.size());
  deck.nterms = deck.npts;
  return deck;
}

TEST(PublicHeaders, FitAndDragOfAnEllipticLoading) {
  const vortlin::DeckRecord deck = ellipticdeck();
  std::vector<float> conditions;
  vortlindrag::Context ctx;
  // The handler only collects what it is given, so the size check below proves that one fit
  // reports its condition number exactly once.
  ctx.conditionrecord = [&conditions](float condition) { conditions.push_back(condition); };
  std::vector<float> coeff(static_cast<std::size_t>(deck.nterms));
  vortlindrag::computefouriercoefficients(deck.y, deck.ccl, deck.span, deck.symloading, coeff, ctx);
  EXPECT_NEAR(coeff[0], c1, 1e-6);
  EXPECT_EQ(conditions.size(), 1u);
  // By theory pi * 10 * 10 * 0.05 * 0.05 = 0.7854. The tolerance is relative because the sum is
  // done in single precision.
  const double drag = std::numbers::pi * span * span * c1 * c1;
  EXPECT_NEAR(vortlindrag::dragfromcoefficients(deck.symloading, coeff, deck.span, ctx), drag,
              1e-5 * drag);
}

// Asks for 2147483647 terms so that the array size overflows. The handler returns instead of
// ending the run, and the call must then still come back, with a NaN as its result. Comparing the
// whole vector also proves that the failure is reported once and not repeated.
TEST(PublicHeaders, AHandlerThatReturnsIsToldAndGetsNotANumber) {
  const vortlin::DeckRecord deck = ellipticdeck();
  std::vector<vortlindrag::ArrayFailure> failures;
  vortlindrag::Context ctx;
  ctx.arrayfailure = [&failures](vortlindrag::ArrayFailure failure) {
    failures.push_back(failure);
  };
  const float drag = vortlindrag::symmetricloadinginduceddrag(
      deck.y, deck.ccl, deck.span, std::numeric_limits<std::int32_t>::max(), ctx);
  EXPECT_TRUE(std::isnan(drag));
  EXPECT_EQ(failures,
            std::vector<vortlindrag::ArrayFailure>{vortlindrag::ArrayFailure::sizeoverflow});
}

TEST(PublicHeaders, DoublePrecisionFitOfAnEllipticLoading) {
  const vortlin::DeckRecord deck = ellipticdeck();
  // Widened from the deck's floats, so the values still carry single-precision rounding; the
  // tolerances of 1e-6 leave room for that.
  const std::vector<double> y(deck.y.begin(), deck.y.end());
  const std::vector<double> ccl(deck.ccl.begin(), deck.ccl.end());
  const vortlinprecise::Loading loading{y, ccl, span, deck.sref, true};
  const vortlinprecise::PreciseFit fit = vortlinprecise::precisefit(loading, deck.nterms);
  const double aspectratio = span * span / deck.sref;
  EXPECT_NEAR(fit.cl, std::numbers::pi * aspectratio * c1, 1e-6);
  // An elliptic loading has the least induced drag for its lift and span, which is a span
  // efficiency of 1.
  EXPECT_NEAR(fit.e, 1.0, 1e-6);
}

// Two elliptic loadings, one twice the other, through one system from the
// cache: the first coefficient, CL and the drag from theory.
TEST(PublicHeaders, ASystemFromTheCacheFitsTwoLoadings) {
  const vortlin::DeckRecord deck = ellipticdeck();
  vortlindrag::SystemCache cache;
  const auto system = cache.system(deck.y, deck.span, deck.nterms, deck.symloading);
  std::vector<float> loads = deck.ccl;
  // Loops over deck.ccl and not over loads, since push_back may move the storage being walked. The
  // second loading follows the first directly: values 0 to 4, then 5 to 9.
  for (const float load : deck.ccl) loads.push_back(2.0f * load);
  std::vector<float> coeff(2 * static_cast<std::size_t>(deck.nterms)), cl(2), cd(2), drag(2);
  std::vector<std::uint32_t> flags(2);
  system->fit(loads, deck.sref, {coeff, cl, cd, drag, flags});
  const double aspectratio = span * span / deck.sref;
  // The coefficients of loading k start at k * nterms, here 0 and 5. Doubling the loading doubles
  // the first coefficient and CL (0.05 to 0.1, 0.785 to 1.571) but multiplies the drag by four
  // (0.785 to 3.142).
  for (std::size_t k = 0; k < 2; ++k) {
    const double first = c1 * static_cast<double>(k + 1);
    EXPECT_NEAR(coeff[k * static_cast<std::size_t>(deck.nterms)], first, 1e-6);
    EXPECT_NEAR(cl[k], std::numbers::pi * aspectratio * first, 1e-5);
    EXPECT_NEAR(drag[k], std::numbers::pi * span * span * first * first, 1e-4);
    EXPECT_EQ(flags[k], 0u);
  }
  // Asking again with the same stations, span, terms and symmetry must give back the system
  // already held, not an equal new one.
  EXPECT_EQ(cache.system(deck.y, deck.span, deck.nterms, deck.symloading), system);
}

TEST(PublicHeaders, TheLoadingsOwnValuesOfAnEllipticLoading) {
  const vortlin::DeckRecord deck = ellipticdeck();
  const std::vector<double> y(deck.y.begin(), deck.y.end()), ccl(deck.ccl.begin(), deck.ccl.end());
  const vortlinprecise::LoadingValues v =
      vortlinprecise::loadingvalues({y, ccl, deck.span, deck.sref, true});
  const double cl = std::numbers::pi * span * span / deck.sref * c1;
  EXPECT_NEAR(v.cl, cl, 1e-6);
  // The interval must enclose the value it belongs to; equality at either end is allowed.
  EXPECT_LE(v.cdinterval.lo, v.cd);
  EXPECT_GE(v.cdinterval.hi, v.cd);
  EXPECT_FALSE(v.tiploaded);
}

}  // namespace
