// A wing's deck through vortlin: written as deck text, read by the deck
// reader, fitted by the run's own fit, checked by the checker, and its
// loading's own values.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "check/comparison.hpp"
#include "deck/processcommands.hpp"
#include "fits/runfits.hpp"
#include "records/records.hpp"
#include "scratchdir.hpp"
#include "vortlin/loadingvalues.hpp"
#include "vortlin/wing.hpp"
#include "wings.hpp"

namespace {

using vortlinwing::Solution;
using vortlinwing::Wing;
using vortlinwing::WingSystem;

// Takes the text through a real file, so the deck reader opens it by name as it would a user's
// deck; the name holds a space on purpose of the path being taken whole. The checks here are
// EXPECT, since gtest's ASSERT needs a function returning void: after a failed open the read is
// still tried and the caller still gets a deck.
vortlin::DeckRecord readback(const std::string& text) {
  const vortlintest::ScratchDir dir;
  const std::string path = dir.slash() + "wing deck.ccl";
  // The unnamed stream is destroyed at the semicolon, which flushes and closes the file before
  // openread looks at it.
  std::ofstream(path, std::ios::binary) << text;
  records::Units units;
  EXPECT_EQ(units.openread(records::deckunit, path), 0);
  vortlin::DeckRecord deck;
  EXPECT_EQ(vortlin::readdeck(units, records::deckunit, deck, nullptr), vortlin::DeckOutcome::read);
  units.close(records::deckunit);
  return deck;
}

// make is a plain function pointer, so a lambda can stand in only if it captures nothing. alpha is
// in degrees; deflections may be empty.
struct DeckCase {
  const char* name;
  Wing (*make)();
  double alpha;
  std::vector<double> deflections;
};

class WingDeck : public testing::TestWithParam<DeckCase> {};

TEST_P(WingDeck, IsFittedAndCheckedAsTheSolution) {
  const DeckCase c = GetParam();
  const Wing wing = c.make();
  vortlinwing::Resolution resolution;
  // The asymmetric wing needs many more points for a finer tolerance, and the comparisons below
  // allow 1e-3 at the tightest.
  resolution.tolerance = 1e-5;
  const WingSystem system(wing, resolution);
  const Solution solution = system.solve(c.alpha, c.deflections);
  vortlinwing::DeckChoice choice;
  choice.title = std::string("Wing deck ") + c.name;
  const vortlin::DeckRecord deck = readback(vortlin::decktext(vortlinwing::deckof(system, solution, choice)));
  ASSERT_GT(deck.npts, 0);
  EXPECT_LE(deck.npts, vortlin::maxloadingpoints);
  EXPECT_EQ(deck.symloading, wing.symmetric ? 1 : 0);
  // The title comes back with a space before it; comparing one character more than its length, 18
  // for "Wing deck Tapered", leaves out whatever follows.
  EXPECT_EQ(deck.title.substr(0, choice.title.size() + 1), " " + choice.title);
  const vortlinfits::RunFits fits = vortlinfits::makefits(deck);
  // The bounds scale with the solution's own values, so each case must have positive lift and
  // drag: a negative bound could never be met.
  EXPECT_NEAR(fits.result.cl, solution.cl, 1e-3 * solution.cl);
  EXPECT_NEAR(fits.result.cd, solution.cdi, 5e-3 * solution.cdi);
  const vortlincheck::Comparison comparison = vortlincheck::compare(deck);
  EXPECT_TRUE(comparison.verdict.agree) << vortlincheck::verdicttext(comparison.verdict);
  // The loading's own values, from the loads alone: near the solution's, or
  // with the solution's inside the interval they give for themselves.
  const std::vector<double> y(deck.y.begin(), deck.y.end()), ccl(deck.ccl.begin(), deck.ccl.end());
  const vortlinprecise::LoadingValues values =
      vortlinprecise::loadingvalues({y, ccl, deck.span, deck.sref, deck.symloading != 0});
  // With wanted 0.5 and fraction 1e-3, 0.5004 passes by nearness, while 0.502 passes only if its
  // interval reaches 0.5. A NaN value with NaN bounds fails both tests.
  const auto agrees = [](double value, vortlinprecise::Interval interval, double wanted, double fraction) {
    return std::fabs(value - wanted) <= fraction * wanted || (interval.lo <= wanted && wanted <= interval.hi);
  };
  EXPECT_TRUE(agrees(values.cl, values.clinterval, solution.cl, 1e-3))
      << values.cl << " [" << values.clinterval.lo << ", " << values.clinterval.hi << "] " << solution.cl;
  EXPECT_TRUE(agrees(values.cd, values.cdinterval, solution.cdi, 5e-3))
      << values.cd << " [" << values.cdinterval.lo << ", " << values.cdinterval.hi << "] " << solution.cdi;
  EXPECT_FALSE(values.tiploaded);
}

// The names become part of the test names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Wings, WingDeck,
    testing::Values(DeckCase{"Rectangular", [] { return wingtest::rectangular(); }, 5.0, {}},
                    DeckCase{"Tapered", wingtest::tapered, 5.0, {}},
                    DeckCase{"Pointed", wingtest::pointed, 8.0, {}},
                    DeckCase{"Flapped", wingtest::flapped, 2.0, {}},
                    DeckCase{"Ailerons", wingtest::ailerons, 4.0, {12.0}}),
    [](const testing::TestParamInfo<DeckCase>& info) { return std::string(info.param.name); });

// Stations and terms as asked: cosine-spaced clear of the tips.
TEST(WingDeck, TakesTheStationsAndTermsAsked) {
  const Wing wing = wingtest::tapered();
  const WingSystem system(wing);
  vortlinwing::DeckChoice choice;
  choice.stations = 10;
  choice.terms = 30;
  const vortlin::DeckRecord deck = vortlinwing::deckof(system, system.solve(5.0), choice);
  EXPECT_EQ(deck.npts, 10);
  EXPECT_EQ(deck.nterms, 30);
  EXPECT_FLOAT_EQ(deck.span, 10.0f);
  EXPECT_FLOAT_EQ(deck.sref, 14.0f);  // (2 + 0.8) / 2 * 10
  // Stations run outward from the root: i = 0 is at 85.5 degrees, y = 0.392, and i = 9 at 4.5
  // degrees, y = 4.985. The half step keeps them off both 0 and 5.
  for (int i = 0; i < 10; ++i)
    EXPECT_FLOAT_EQ(deck.y[static_cast<std::size_t>(i)],
                    static_cast<float>(5.0 * std::cos(std::numbers::pi / 2 * (10 - i - 0.5) / 10)));
}

}  // namespace
