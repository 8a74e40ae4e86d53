// The fast double-precision solver against the complete orthogonal
// decomposition, on every deck the repository holds and on decks whose
// system loses rank.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "check/checkdeck.hpp"
#include "check/comparison.hpp"
#include "deckfixtures.hpp"

namespace vortlincheck {
namespace {

using vortlinprecise::Solver;

// Widens the deck's floats to double, which is exact, so both solvers work on identical input. The
// two vectors are locals that outlive the call to precisefit. The solver field of the result tells
// which method was used in the end, and that may differ from the one asked for.
vortlinprecise::PreciseFit fitwith(const vortlin::DeckRecord& deck, Solver solver) {
  const std::vector<double> y(deck.y.begin(), deck.y.end());
  const std::vector<double> ccl(deck.ccl.begin(), deck.ccl.end());
  const vortlinprecise::Loading loading{y, ccl, deck.span, deck.sref, deck.symloading != 0};
  return vortlinprecise::precisefit(loading, deck.nterms, solver);
}

// Equal to the relative tolerance, or both not-a-number, or both the same
// infinity.
::testing::AssertionResult close(double fast, double reference, double tolerance) {
  // This has to come first, because not-a-number compares unequal even to itself. The equality
  // test after it accepts equal infinities, whose difference would not be a number, and a
  // reference of zero, for which the relative tolerance shrinks to nothing.
  if (std::isnan(fast) && std::isnan(reference)) return ::testing::AssertionSuccess();
  if (fast == reference) return ::testing::AssertionSuccess();
  if (std::abs(fast - reference) <= tolerance * std::abs(reference)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << fast << " against " << reference;
}

// The reference must really come from the decomposition, but the fast fit may have fallen back to
// it, so its solver is left to the callers to check.
void expectsamefit(const vortlin::DeckRecord& deck) {
  const auto fast = fitwith(deck, Solver::normalequations);
  const auto reference = fitwith(deck, Solver::decomposition);
  EXPECT_EQ(reference.solver, Solver::decomposition);
  EXPECT_TRUE(close(fast.cl, reference.cl, 1e-10));
  EXPECT_TRUE(close(fast.cdi, reference.cdi, 1e-10));
  EXPECT_TRUE(close(fast.e, reference.e, 1e-10));
  EXPECT_EQ(fast.rank, reference.rank);
  // Both ways the 2-norm condition number of one matrix, to its rounding.
  EXPECT_TRUE(close(fast.condition, reference.condition, 1e-6));
  // The bound is one-sided: the fast fit may pass closer to the loads than the reference, but not
  // further away by more than 1e-12. A residual that is not a number would fail any such
  // comparison, so it is left out.
  if (!std::isnan(reference.largestresidual)) {
    EXPECT_LE(fast.largestresidual, reference.largestresidual + 1e-12);
  }
}

class RepositoryDeck : public ::testing::TestWithParam<std::string> {};

TEST_P(RepositoryDeck, FastFitGivesTheDecompositionsResults) {
  vortlin::DeckRecord deck;
  // readdeckfile returns an error text that is empty on success. A file it refuses is skipped, not
  // counted as a failure.
  if (!readdeckfile(GetParam(), deck).empty()) GTEST_SKIP() << "not a deck vortlin fits";
  expectsamefit(deck);
}

// Splits a list of paths separated by '|'. For the last path find returns npos, which min cuts
// down to the length of the list. "a|b" gives a from 0 to 1, then b from 2 to 3, and start = 4
// ends the loop.
std::vector<std::string> repositorydecks() {
  std::vector<std::string> paths;
  std::string list = VORTLIN_REPOSITORY_DECKS;
  for (std::size_t start = 0; start < list.size();) {
    const std::size_t end = std::min(list.find('|', start), list.size());
    paths.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return paths;
}

INSTANTIATE_TEST_SUITE_P(Decks, RepositoryDeck, ::testing::ValuesIn(repositorydecks()),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so other
                           // characters are replaced. The index keeps names apart when two
                           // directories hold a file of the same name. Without a slash rfind
                           // returns npos, and adding 1 wraps to 0, which keeps the whole text.
                           std::string name = info.param.substr(info.param.rfind('/') + 1);
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name + "_" + std::to_string(info.index);
                         });

TEST(FastFit, TakesTheNormalEquationsOnCleanDecks) {
  for (const vortlin::DeckRecord& deck :
       {testing::ellipticdeck(), testing::kinkeddeck(), testing::ailerondeck()}) {
    // Getting back the solver that was asked for shows that the fit did not fall back to the
    // decomposition.
    EXPECT_EQ(fitwith(deck, Solver::normalequations).solver, Solver::normalequations);
    expectsamefit(deck);
  }
}

TEST(FastFit, AutomaticChoiceDecomposesSmallSystemsAndSolvesLargeOnesFast) {
  // The size at which the choice changes is not fixed here: it may move between these two decks
  // without failing the test.
  EXPECT_EQ(fitwith(testing::ellipticdeck(40), Solver::automatic).solver, Solver::decomposition);
  EXPECT_EQ(fitwith(testing::ellipticdeck(200), Solver::automatic).solver, Solver::normalequations);
}

TEST(FastFit, CleanEllipticDeckIsExactToRounding) {
  const auto fit = fitwith(testing::ellipticdeck(300), Solver::normalequations);
  EXPECT_EQ(fit.solver, Solver::normalequations);
  // pi times the aspect ratio 5 times c1 = 0.05. The deck's loads are floats, hence the margin of
  // 1e-7, while the residual below is measured against those same floats and can be held to 1e-12.
  EXPECT_NEAR(fit.cl, std::numbers::pi * 5 * 0.05, 1e-7);
  EXPECT_NEAR(fit.e, 1.0, 1e-9);
  EXPECT_LT(fit.largestresidual, 1e-12);
}

struct RankLoss {
  const char* name;
  vortlin::DeckRecord deck;
};

void PrintTo(const RankLoss& c, std::ostream* os) { *os << c.name; }

// Decks whose rows of the sine system are dependent: the fast solver must
// hand them to the decomposition, which reports the lost rank.
std::vector<RankLoss> ranklosses() {
  vortlin::DeckRecord tip = testing::ellipticdeck();
  testing::addpoint(tip, 5.0, 0.3);  // every sine vanishes at the tip
  // Raising nterms along with the added station keeps more terms than stations, so the rank is
  // lost through the dependent row alone. The next three decks do the same.
  tip.nterms = 2 * tip.npts;
  vortlin::DeckRecord twice = testing::ellipticdeck();
  testing::addpoint(twice, twice.y[3], twice.ccl[3]);  // one station twice, one load
  twice.nterms = 2 * twice.npts;
  vortlin::DeckRecord clash = testing::ellipticdeck();
  testing::addpoint(clash, clash.y[3], clash.ccl[3] + 0.1);  // one station, two loads
  clash.nterms = 2 * clash.npts;
  vortlin::DeckRecord mirror = testing::ellipticdeck();
  // The mirrored station has the angle pi - theta, and sin(n (pi - theta)) equals sin(n theta) for
  // odd n.
  testing::addpoint(mirror, -mirror.y[2], mirror.ccl[2]);  // odd harmonics: the same row
  mirror.nterms = 2 * mirror.npts;
  vortlin::DeckRecord fewterms = testing::ellipticdeck();
  // Three columns allow a rank of at most 3, whatever the stations are.
  fewterms.nterms = 3;  // more stations than terms
  return {{"station_at_tip", tip},
          {"duplicated_station", twice},
          {"one_station_two_loads", clash},
          {"mirrored_station", mirror},
          {"fewer_terms_than_points", fewterms}};
}

class RankDeficient : public ::testing::TestWithParam<RankLoss> {};

TEST_P(RankDeficient, FallsBackToTheDecomposition) {
  const vortlin::DeckRecord& deck = GetParam().deck;
  const auto fast = fitwith(deck, Solver::normalequations);
  EXPECT_EQ(fast.solver, Solver::decomposition);
  // Fewer independent rows than stations: the loss has to show in the rank and not just in the
  // choice of solver.
  EXPECT_LT(fast.rank, deck.npts);
  expectsamefit(deck);
}

INSTANTIATE_TEST_SUITE_P(Decks, RankDeficient, ::testing::ValuesIn(ranklosses()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vortlincheck
