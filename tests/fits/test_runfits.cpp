// The one function that makes a run's fits: its steps see each result before
// the next fit obtains its arrays, a failure stops it where it was met, and
// the caller's floating-point flags come back as they were.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/floatingflags.hpp"
#include "fits/runfits.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlinfits {
namespace {

namespace floatingflags = vortlindrag::floatingflags;

std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

vortlin::DeckRecord threestations(std::int32_t nterms = 6, float sref = 2.0f) {
  vortlin::DeckRecord deck;
  deck.y = {0.5f, 1.5f, 2.5f};
  deck.ccl = {1.2f, 1.0f, 0.6f};
  deck.npts = 3;
  deck.span = 6.0f;
  deck.sref = sref;
  deck.nterms = nterms;
  return deck;
}

// What each step saw when it was called, in order.
struct Recorder : FitSteps {
  std::vector<std::string> calls;
  RunFits atmain, atliftanddrag, atsimple;
  void mainfitmade(const RunFits& fits) override {
    calls.push_back("main");
    atmain = fits;
  }
  void liftanddragmade(const RunFits& fits) override {
    calls.push_back("liftanddrag");
    atliftanddrag = fits;
  }
  void simplefitmade(const RunFits& fits) override {
    calls.push_back("simple");
    atsimple = fits;
  }
};

// The fits as the library makes them call by call.
struct Direct {
  std::vector<float> coeff;
  std::vector<float> conditions;
  vortlindrag::LiftAndDrag result;
  float simplecd = 0.0f;
};

Direct direct(const vortlin::DeckRecord& deck) {
  Direct d;
  d.coeff.assign(static_cast<std::size_t>(deck.nterms), 0.0f);
  vortlindrag::Context ctx;
  ctx.conditionrecord = [&d](float cond) { d.conditions.push_back(cond); };
  vortlindrag::computefouriercoefficients(deck.y, deck.ccl, deck.span, deck.symloading, d.coeff,
                                          ctx);
  d.result = vortlindrag::liftanddrag(deck.symloading, d.coeff, deck.span, deck.sref);
  d.simplecd = vortlindrag::dragcoefficient(
      vortlindrag::symmetricloadinginduceddrag(deck.y, deck.ccl, deck.span, deck.nterms),
      deck.sref);
  return d;
}

TEST(RunFits, EachStepSeesItsResultsBeforeTheNextFit) {
  const vortlin::DeckRecord deck = threestations();
  Recorder steps;
  const RunFits fits = makefits(deck, {}, steps);
  ASSERT_FALSE(fits.failure.has_value());
  EXPECT_EQ(steps.calls, (std::vector<std::string>{"main", "liftanddrag", "simple"}));
  const Direct expected = direct(deck);
  ASSERT_EQ(steps.atmain.coeff.size(), expected.coeff.size());
  for (std::size_t j = 0; j < expected.coeff.size(); ++j)
    EXPECT_EQ(bits(steps.atmain.coeff[j]), bits(expected.coeff[j])) << j;
  ASSERT_EQ(steps.atmain.conditions.size(), 1u);
  EXPECT_EQ(bits(steps.atmain.conditions[0]), bits(expected.conditions[0]));
  EXPECT_TRUE(std::isnan(steps.atmain.result.cl)) << "CL before it was made";
  EXPECT_EQ(bits(steps.atliftanddrag.result.cl), bits(expected.result.cl));
  EXPECT_EQ(bits(steps.atliftanddrag.result.cd), bits(expected.result.cd));
  EXPECT_TRUE(steps.atliftanddrag.simpleconditions.empty());
  EXPECT_EQ(bits(steps.atsimple.simplecd), bits(expected.simplecd));
  EXPECT_EQ(steps.atsimple.simpleconditions, steps.atmain.conditions);
  EXPECT_EQ(fits.coeff, steps.atmain.coeff) << "kept by default";
}

TEST(RunFits, TheRunsSettingsGiveTheCoefficientsBackAndTheChecksLeaveTheSecondFitOut) {
  const vortlin::DeckRecord deck = threestations();
  FitSettings run;
  run.keepcoefficients = false;
  Recorder steps;
  const RunFits given = makefits(deck, run, steps);
  EXPECT_EQ(steps.atmain.coeff.size(), 6u);
  EXPECT_TRUE(given.coeff.empty());
  EXPECT_EQ(steps.calls.size(), 3u);

  FitSettings check;
  check.simplefit = false;
  Recorder checksteps;
  const RunFits mainonly = makefits(deck, check, checksteps);
  EXPECT_EQ(checksteps.calls, (std::vector<std::string>{"main", "liftanddrag"}));
  EXPECT_TRUE(mainonly.simpleconditions.empty());
  EXPECT_TRUE(std::isnan(mainonly.simplecd));
  EXPECT_EQ(bits(mainonly.result.cd), bits(given.result.cd));
}

// One station and 32767 terms: the main fit's matrix breaks the 32-bit size
// rule. No step runs; the fit's own not-a-number estimate is kept.
TEST(RunFits, AFailureStopsTheFitsWhereItWasMet) {
  vortlin::DeckRecord deck = threestations(32767);
  deck.y = {0.0f};
  deck.ccl = {1.0f};
  deck.npts = 1;
  Recorder steps;
  const RunFits fits = makefits(deck, {}, steps);
  ASSERT_TRUE(fits.failure.has_value());
  EXPECT_EQ(*fits.failure, vortlindrag::ArrayFailure::sizeoverflow);
  EXPECT_TRUE(steps.calls.empty());
  ASSERT_EQ(fits.conditions.size(), 1u);
  EXPECT_TRUE(std::isnan(fits.conditions[0]));
  EXPECT_TRUE(std::isnan(fits.result.cl) && std::isnan(fits.result.cd) && std::isnan(fits.simplecd));
}

TEST(RunFits, NoTermsGiveNoCoefficientsAndANotANumberLift) {
  Recorder steps;
  const RunFits fits = makefits(threestations(0), {}, steps);
  EXPECT_FALSE(fits.failure.has_value());
  EXPECT_TRUE(fits.coeff.empty());
  EXPECT_TRUE(std::isnan(fits.result.cl));
  EXPECT_EQ(fits.result.cd, 0.0f);
  EXPECT_EQ(steps.calls.size(), 3u);
}

// A zero area divides the lift and the drag by zero; the caller's own
// overflow flag is neither lost nor counted as the fits'.
TEST(RunFits, TheCallersFlagsComeBackAsTheyWereAndTheFitsOwnAreReturned) {
  floatingflags::clear();
  floatingflags::raise(floatingflags::overflow);
  const RunFits fits = makefits(threestations(6, 0.0f));
  EXPECT_EQ(floatingflags::raised() & floatingflags::all, floatingflags::overflow);
  EXPECT_NE(fits.flags & floatingflags::dividebyzero, 0u);
  EXPECT_EQ(fits.flags & floatingflags::overflow, 0u);
  floatingflags::clear();
}

}  // namespace
}  // namespace vortlinfits
