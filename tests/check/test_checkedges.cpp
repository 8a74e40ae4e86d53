// Edges of the companion: a drawing that cannot be written, stations
// exactly at a tip, and where the plotted series begin and end.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "check/comparison.hpp"
#include "check/loadingplot.hpp"
#include "deckfixtures.hpp"
#include "scratchdir.hpp"

namespace vortlincheck {
namespace {

using testing::addpoint;
using testing::ellipticdeck;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// --- A drawing that cannot be written ---

TEST(UnwritableDrawing, ExitsOneWithTheMessageAndNoUsage) {
  const vortlintest::ScratchDir scratch;
  const std::string dir = scratch.slash();
  testing::writefile(dir + "clean.ccl", testing::decktext(ellipticdeck(), "Clean"));
  const std::string svg = dir + "no-such-folder/wing.svg";  // unwritable whoever runs the test
  const std::string command = "'" + std::string(VORTLIN_CHECK_PROGRAM) + "' '" + dir +
                              "clean.ccl' --svg '" + svg + "' </dev/null >'" + dir + "out' 2>'" +
                              dir + "err'";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_EQ(slurp(dir + "err"), "vortlin-check: " + svg + ": No such file or directory\n");
  EXPECT_TRUE(
      slurp(dir + "out").ends_with("\nverdict: agree\n"));  // the table was given all the same
  std::system(("rm -rf '" + dir + "'").c_str());
}

// --- Stations at a tip ---

struct TipCase {
  const char* what;
  std::vector<double> extra;  // stations added to the elliptic deck, with zero load
  bool symmetric;
  bool beyond;
};

void PrintTo(const TipCase& c, std::ostream* os) { *os << c.what; }

class StationAtATip : public ::testing::TestWithParam<TipCase> {};

TEST_P(StationAtATip, IsBeyondItOnlyWhenOutside) {
  vortlin::DeckRecord deck = ellipticdeck();
  if (!GetParam().symmetric) {
    for (std::size_t i = 0, n = deck.y.size(); i < n; ++i) addpoint(deck, -deck.y[i], deck.ccl[i]);
    deck.symloading = 0;
  }
  for (const double y : GetParam().extra) addpoint(deck, y, 0.0);
  deck.nterms = 2 * deck.npts;
  const Comparison c = compare(deck);
  EXPECT_EQ(verdicttext(c.verdict).find("beyond a tip") != std::string::npos, GetParam().beyond)
      << verdicttext(c.verdict);
  EXPECT_EQ(std::isfinite(c.precise.cl), !GetParam().beyond);
}

// The span is 10: the tips are at 5 and -5.
INSTANTIATE_TEST_SUITE_P(
    Tips, StationAtATip,
    ::testing::Values(TipCase{"symmetric, at the tip", {5.0}, true, false},
                      TipCase{"symmetric, just beyond it", {5.0000005}, true, true},
                      TipCase{"asymmetric, at both tips", {5.0, -5.0}, false, false},
                      TipCase{"asymmetric, at the left tip only", {-5.0}, false, false},
                      TipCase{"asymmetric, just beyond the left tip", {-5.0000005}, false, true}));

// --- The ends of the plotted series ---

// The x coordinates of the points of one path, in order.
std::vector<std::string> pathxs(const std::string& svg, const std::string& id) {
  const std::regex element("<path id=\"" + id + "\" d=\"([^\"]*)\"");
  std::smatch m;
  std::vector<std::string> xs;
  if (!std::regex_search(svg, m, element)) return xs;
  const std::string d = m[1].str();
  const std::regex point("[ML]([-0-9.]+) ");
  for (auto it = std::sregex_iterator(d.begin(), d.end(), point); it != std::sregex_iterator();
       ++it) {
    xs.push_back((*it)[1].str());
  }
  return xs;
}

// The plot area runs from x = 90 to x = 770: a half span from its tip
// (right) to the plane of symmetry (left), a whole span from the right tip
// to the left one.
TEST(PlottedSeries, RunFromTheRightTipToTheOtherEndOfTheRange) {
  vortlin::DeckRecord half = ellipticdeck();
  vortlin::DeckRecord whole = ellipticdeck();
  for (std::size_t i = 0, n = whole.y.size(); i < n; ++i)
    addpoint(whole, -whole.y[i], whole.ccl[i]);
  whole.symloading = 0;
  whole.nterms = 2 * whole.npts;
  for (vortlin::DeckRecord* deck : {&half, &whole}) {
    const std::string svg = loadingsvg(*deck, compare(*deck));
    for (const char* id : {doubleseriesid, singleseriesid, ellipticid}) {
      const std::vector<std::string> xs = pathxs(svg, id);
      ASSERT_EQ(xs.size(), static_cast<std::size_t>(plotstations)) << id;
      EXPECT_EQ(xs.front(), "770.00") << id;
      EXPECT_EQ(xs.back(), "90.00") << id;
    }
  }
}

// A symmetric loading given on the left half is drawn over that half.
TEST(PlottedSeries, OfALeftHalfRunFromThePlaneOfSymmetryToTheLeftTip) {
  vortlin::DeckRecord deck = ellipticdeck();
  for (float& y : deck.y) y = -y;
  const std::string svg = loadingsvg(deck, compare(deck));
  const std::vector<std::string> xs = pathxs(svg, doubleseriesid);
  ASSERT_EQ(xs.size(), static_cast<std::size_t>(plotstations));
  EXPECT_EQ(xs.front(), "770.00");
  EXPECT_EQ(xs.back(), "90.00");
}

}  // namespace
}  // namespace vortlincheck
