// The advice, end to end: the changed deck written out and run through
// vortlin itself, whose report must print the advice's figures, and those
// must agree with the loading's own values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "check/advice.hpp"
#include "check/comparison.hpp"
#include "deckfixtures.hpp"
#include "scratchdir.hpp"

namespace vortlincheck {
namespace {

using std::numbers::pi;

// CL and CD as vortlin.out's "  CL=  0.37699   CD=  0.00779" record prints them.
std::pair<std::string, std::string> reportedliftanddrag(const std::string& report) {
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("  CL=")) continue;
    std::istringstream fields(line.substr(5));
    std::string cl, label, cd;
    fields >> cl >> label >> cd;
    return {cl, cd};
  }
  return {};
}

std::string runvortlin(const vortlin::DeckRecord& deck) {
  const vortlintest::ScratchDir scratch;
  const std::string dir = scratch.slash();
  testing::writefile(dir + "changed.ccl", testing::decktext(deck, "The changed deck"));
  const std::string command =
      "cd '" + dir + "' && echo changed.ccl | '" VORTLIN_PROGRAM "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(dir + "vortlin.out", std::ios::binary);
  std::stringstream report;
  report << in.rdbuf();
  return report.str();
}

// The elliptic load at 12 cosine stations and a station at the tip that
// carries a load: no sine series passes through it.
vortlin::DeckRecord loadedtipstation() {
  vortlin::DeckRecord deck = testing::emptydeck(10.0f, 16.0f);
  testing::addpoint(deck, 5.0, 0.05);
  for (int i = 0; i < 12; ++i) {
    const double eta = std::cos(pi / 2 * (i + 0.5) / 12);
    testing::addpoint(deck, 5.0 * eta, 2.0 * std::sqrt(1.0 - eta * eta));
  }
  deck.nterms = 2 * deck.npts;
  return deck;
}

// The elliptic loading at 1000 cosine-spaced stations with the default
// twice as many terms: the method is sound, single precision gives up on
// a system of order 3000, and a quarter of the stations mends it.
vortlin::DeckRecord manystations() {
  vortlin::DeckRecord deck = testing::ellipticdeck(1000);
  deck.nterms = 2000;
  return deck;
}

struct AdviceCase {
  const char* name;
  vortlin::DeckRecord (*deck)();
  const char* change;
  double cl;  // theory: pi AR a(1)
};

void PrintTo(const AdviceCase& c, std::ostream* os) { *os << c.name; }

class AdviceEndToEnd : public ::testing::TestWithParam<AdviceCase> {};

TEST_P(AdviceEndToEnd, VortlinOnTheChangedDeckPrintsTheAdvicesFigures) {
  const vortlin::DeckRecord deck = GetParam().deck();
  const Comparison c = compare(deck, defaulttolerance, Spanwise::left);
  ASSERT_FALSE(c.verdict.agree);
  ASSERT_TRUE(c.advice.found) << advicetext(c.advice);
  const Trial& found = c.advice.tried.back();
  EXPECT_EQ(found.change, GetParam().change);
  const auto [cl, cd] = reportedliftanddrag(runvortlin(changeddeck(deck, found)));
  EXPECT_EQ(cl, reportdigits(found.cl));
  EXPECT_EQ(cd, reportdigits(found.cd));
  EXPECT_TRUE(withinloading(std::stof(cl), c.loading.cl, c.loading.clinterval, defaulttolerance));
  EXPECT_TRUE(withinloading(std::stof(cd), c.loading.cd, c.loading.cdinterval, defaulttolerance));
  EXPECT_NEAR(std::stod(cl), GetParam().cl, 2e-5 + 1e-4 * GetParam().cl);
  EXPECT_NE(advicetext(c.advice).find(": vortlin's report is then CL " + cl + ", CD " + cd),
            std::string::npos)
      << advicetext(c.advice);
}

INSTANTIATE_TEST_SUITE_P(
    Decks, AdviceEndToEnd,
    ::testing::Values(AdviceCase{"terms_below_points", testing::fewtermsdeck, "TERMS 80", pi * 6 * 0.02},
                      AdviceCase{"loaded_tip_station", loadedtipstation,
                                 "leave out the outermost station at the tip, with TERMS 26",
                                 pi * 6.25 * 0.05},
                      AdviceCase{"single_precision_gives_up", manystations,
                                 "keep one station in four, with TERMS 500", pi * 5 * 0.05}),
    [](const auto& info) { return info.param.name; });

// The changes in their order, least change first, each once.
TEST(AdviceChanges, GoFromTermsToTheTipsStationsLeastFirst) {
  vortlin::DeckRecord deck = testing::ailerondeck();  // 20 stations over the whole span
  deck.nterms = 12;
  std::vector<std::string> names;
  for (const Trial& t : changes(deck)) names.push_back(t.change);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "TERMS 20", "TERMS 40", "leave out the outermost station at each tip",
                       "leave out the outermost 2 stations at each tip",
                       "leave out the outermost 3 stations at each tip",
                       "leave out every other station of the outer tenth at each tip"}));
  // The outermost station at each tip: the largest and the smallest y.
  const Trial one = changes(deck)[2];
  ASSERT_EQ(one.leaveout.size(), 2u);
  EXPECT_EQ(one.terms, 36);  // twice the 18 stations left, the deck's 12 being fewer
  const vortlin::DeckRecord changed = changeddeck(deck, one);
  EXPECT_EQ(changed.npts, 18);
  EXPECT_EQ(changed.nterms, 36);
  for (const float y : one.leaveout) {
    EXPECT_EQ(std::count(changed.y.begin(), changed.y.end(), y), 0) << y;
    EXPECT_NEAR(std::abs(y), 5.0 * std::cos(pi * 0.5 / 20), 1e-5);
  }
}

// Where the arithmetic alone is at fault, fewer stations are tried, not the
// tips' changes: one in two, one in four, one in eight, each with twice as
// many terms as the stations kept.
TEST(AdviceChanges, ThinTheStationsWhereOnlySinglePrecisionGaveUp) {
  const vortlin::DeckRecord deck = testing::ellipticdeck(40);
  std::vector<std::string> names;
  std::vector<std::size_t> kept;
  for (const Trial& t : thinnings(deck)) {
    names.push_back(t.change);
    kept.push_back(changeddeck(deck, t).y.size());
    EXPECT_EQ(changeddeck(deck, t).nterms, 2 * static_cast<std::int32_t>(kept.back()));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"leave out every other station, with TERMS 40",
                                             "keep one station in four, with TERMS 20",
                                             "keep one station in eight, with TERMS 10"}));
  EXPECT_EQ(kept, (std::vector<std::size_t>{20, 10, 5}));
  // The innermost station is kept, one in every four along the span from it.
  const vortlin::DeckRecord quarter = changeddeck(deck, thinnings(deck)[1]);
  std::vector<float> sorted = deck.y;
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t k = 0; k < quarter.y.size(); ++k) {
    EXPECT_EQ(std::count(quarter.y.begin(), quarter.y.end(), sorted[4 * k]), 1) << k;
  }
}

TEST(Advice, TellsWhatWasTriedWhenNoChangeHelps) {
  // Zero reference area: every report is infinite, no change helps.
  vortlin::DeckRecord deck = testing::ellipticdeck();
  deck.sref = 0.0f;
  const Comparison c = compare(deck, defaulttolerance, Spanwise::left);
  ASSERT_TRUE(c.advice.searched);
  EXPECT_FALSE(c.advice.found);
  EXPECT_TRUE(advicetext(c.advice).starts_with("no change tried helps (")) << advicetext(c.advice);
}

}  // namespace
}  // namespace vortlincheck
