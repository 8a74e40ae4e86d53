// The stations of every whole-run reference deck through a factorised
// system: the deck's own loading and variants of it with zeros,
// not-a-number, infinities and subnormal loads, each bit for bit its single
// fit, over every kernel and thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "batchcompare.hpp"
#include "deck/processcommands.hpp"
#include "records/records.hpp"

namespace vortlinrun {
namespace {

namespace fs = std::filesystem;
using vortlindrag::testing::Stations;

const fs::path goldendir = fs::path(VORTLIN_FIXTURES) / "golden";

std::vector<std::string> goldendecks() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(goldendir)) {
    if (fs::exists(entry.path() / (entry.path().filename().string() + ".ccl")))
      names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The deck as a run reads it, the number-of-terms rule applied.
vortlin::DeckRecord readdeck(const std::string& name) {
  vortlin::DeckRecord deck;
  records::Units units;
  EXPECT_EQ(units.openread(records::deckunit, (goldendir / name / (name + ".ccl")).string()), 0);
  vortlin::readdeck(units, records::deckunit, deck, nullptr);
  vortlin::applytermsrule(deck);
  return deck;
}

class DeckBatch : public ::testing::TestWithParam<std::string> {};

TEST_P(DeckBatch, EveryLoadingAtItsStationsIsItsSingleFit) {
  const vortlin::DeckRecord deck = readdeck(GetParam());
  const Stations s{deck.y, deck.span, deck.sref, deck.nterms, deck.symloading};
  for (const vortlindrag::Kernel kernel : vortlindrag::testing::everykernel())
    vortlindrag::testing::expectbatchlikesingles(s, kernel, 24, {1, 3, 8});

  // The deck's own loading among others.
  vortlindrag::Context ctx;
  const vortlindrag::FactorisedSystem system(s.y, s.span, s.terms, s.symloading, ctx);
  std::vector<float> loads = vortlindrag::testing::mixedloadings(s, 9);
  std::copy(deck.ccl.begin(), deck.ccl.end(), loads.begin() + 4 * static_cast<long>(s.y.size()));
  const auto batch = vortlindrag::testing::batchfit(system, s, loads, 9, 3);
  EXPECT_TRUE(batch[4] == vortlindrag::testing::singlefit(s, deck.ccl, ctx.kernel, 0));
}

INSTANTIATE_TEST_SUITE_P(Golden, DeckBatch, ::testing::ValuesIn(goldendecks()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace vortlinrun
