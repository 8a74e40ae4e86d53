// The stations of every whole-run reference deck through a factorised
// system: the deck's own loading and variants of it with zeros,
// not-a-number, infinities and subnormal loads, each bit for bit its single
// fit, over every kernel and thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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

// Under the address and undefined-behaviour sanitizers the reference
// kernel's single fits of the 300- and 400-station decks take minutes; the
// sanitized suite looks for memory faults, which the smaller decks walk the
// same code for, and the plain builds run every deck.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif
constexpr std::size_t sanitizedstations = 250;  // the most stations a sanitized run takes

std::size_t stationsof(const fs::path& deck) {
  std::ifstream in(deck);
  std::string line;
  std::size_t lines = 0;
  while (std::getline(in, line)) ++lines;
  return lines;  // the loading table's lines and a few commands: enough to tell sizes apart
}

std::vector<std::string> goldendecks() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(goldendir)) {
    const fs::path deck = entry.path() / (entry.path().filename().string() + ".ccl");
    if (!fs::exists(deck)) continue;
    if (sanitized && stationsof(deck) > sanitizedstations) continue;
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

// A single fit gives the same bits and flags on every kernel (the fast
// path's own suites hold it to that), so the single fits of the last kernel,
// the fastest, stand for every kernel's: the 400-station deck makes its 24
// single fits once, not once a kernel (the reference kernel's took most of
// ten seconds). Each kernel's own single fit of the deck's loading is
// compared with its batch as well.
TEST_P(DeckBatch, EveryLoadingAtItsStationsIsItsSingleFit) {
  namespace t = vortlindrag::testing;
  const vortlin::DeckRecord deck = readdeck(GetParam());
  const Stations s{deck.y, deck.span, deck.sref, deck.nterms, deck.symloading};
  constexpr std::size_t count = 24;
  const std::vector<float> mixed = t::mixedloadings(s, count);
  const std::vector<std::size_t> every = t::everyloading(count);
  const std::vector<vortlindrag::Kernel> kernels = t::everykernel();
  const std::vector<t::LoadingOutcome> singles = t::singlefits(s, mixed, every, kernels.back(), 8);
  for (const vortlindrag::Kernel kernel : kernels)
    t::expectbatchlike(singles, s, kernel, mixed, count, {1, 3, 8}, every);

  // The deck's own loading among others.
  std::vector<float> loads = t::mixedloadings(s, 9);
  std::copy(deck.ccl.begin(), deck.ccl.end(), loads.begin() + 4 * static_cast<long>(s.y.size()));
  for (const vortlindrag::Kernel kernel : kernels) {
    vortlindrag::Context ctx;
    ctx.kernel = kernel;
    const vortlindrag::FactorisedSystem system(s.y, s.span, s.terms, s.symloading, ctx);
    const auto batch = t::batchfit(system, s, loads, 9, 3);
    EXPECT_TRUE(batch[4] == t::singlefit(s, deck.ccl, kernel, 0)) << t::kernelname(kernel);
  }
}

INSTANTIATE_TEST_SUITE_P(Golden, DeckBatch, ::testing::ValuesIn(goldendecks()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace vortlinrun
