// The run's second fit, taken from the first: it must give what the one-call
// drag function gives when it fits again. (Where its arrays cannot be had:
// HostileDeck.ASecondFitWithoutMemoryEndsAfterTheFirstFitsRecords.)
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/floatingflags.hpp"
#include "fits/twofits.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlinfits {
namespace {

namespace floatingflags = vortlindrag::floatingflags;

struct DeckCase {
  const char* name;
  vortlin::DeckRecord deck;
};

vortlin::DeckRecord deckof(std::vector<float> y, std::vector<float> ccl, float span,
                           std::int32_t nterms, std::int32_t symloading) {
  vortlin::DeckRecord deck;
  deck.npts = static_cast<std::int32_t>(y.size());
  deck.y = std::move(y);
  deck.ccl = std::move(ccl);
  deck.span = span;
  deck.nterms = nterms;
  deck.symloading = symloading;
  return deck;
}

// An elliptic loading at n cosine-spaced stations over the half span, the
// default number of terms.
vortlin::DeckRecord elliptic(std::int32_t n, std::int32_t symloading) {
  std::vector<float> y, ccl;
  for (std::int32_t i = 0; i < n; ++i) {
    const double theta = (i + 0.5) * (M_PI / 2) / n;
    y.push_back(static_cast<float>(5.0 * std::cos(theta)));
    ccl.push_back(static_cast<float>(2.0 * std::sin(theta)));
  }
  return deckof(y, ccl, 10.0f, 2 * n, symloading);
}

// Decks whose fits take each path a run can take: a plain system, one
// threaded and large, asymmetric harmonics, a flag value other than 1, an
// exactly singular system, not-a-number throughout, one station, a zero
// span.
std::vector<DeckCase> decks() {
  return {
      {"elliptic", elliptic(40, 1)},
      {"large", elliptic(400, 1)},
      {"asymmetric", deckof({-2.0f, -1.0f, 1.0f, 2.5f}, {1.0f, 1.5f, 1.4f, 0.8f}, 8.0f, 8, 0)},
      {"flagseven", deckof({1.0f, 2.0f, 3.0f}, {1.2f, 1.0f, 0.6f}, 8.0f, 6, 7)},
      {"repeatedstations", deckof({1.0f, 1.0f, 2.0f}, {1.0f, 1.0f, 0.5f}, 6.0f, 6, 1)},
      {"beyondthetip", deckof({1.0f, 4.0f}, {1.0f, 0.5f}, 6.0f, 4, 1)},
      {"onestation", deckof({0.0f}, {1.0f}, 10.0f, 2, 1)},
      {"zerospan", deckof({0.5f, 1.0f}, {1.0f, 0.5f}, 0.0f, 4, 1)},
  };
}

std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

std::vector<std::uint32_t> bitsof(const std::vector<float>& values) {
  std::vector<std::uint32_t> out;
  for (const float value : values) out.push_back(bits(value));
  return out;
}

struct Fits {
  std::vector<float> coeff;
  std::vector<float> mainconditions;
  std::vector<float> simpleconditions;
  float drag = 0.0f;
  std::uint32_t flags = 0;
};

// The two fits as the run makes them now.
Fits withrepeat(const vortlin::DeckRecord& deck) {
  Fits fits;
  fits.coeff.assign(static_cast<std::size_t>(deck.nterms), 0.0f);
  floatingflags::clear();
  TwoFits two(deck, fits.coeff);
  fits.mainconditions = two.mainfit().conditions;
  fits.simpleconditions = two.simplefit(fits.drag).conditions;
  fits.flags = floatingflags::raised();
  return fits;
}

// The two fits each made in full: the main fit, then the one-call function.
Fits bothmade(const vortlin::DeckRecord& deck) {
  Fits fits;
  fits.coeff.assign(static_cast<std::size_t>(deck.nterms), 0.0f);
  floatingflags::clear();
  vortlindrag::Context main;
  main.conditionrecord = [&](float cond) { fits.mainconditions.push_back(cond); };
  vortlindrag::computefouriercoefficients(deck.y, deck.ccl, deck.span, deck.symloading, fits.coeff,
                                          main);
  vortlindrag::Context simple;
  simple.conditionrecord = [&](float cond) { fits.simpleconditions.push_back(cond); };
  fits.drag = deck.symloading != 0 ? vortlindrag::symmetricloadinginduceddrag(
                                         deck.y, deck.ccl, deck.span, deck.nterms, simple)
                                   : vortlindrag::asymmetricloadinginduceddrag(
                                         deck.y, deck.ccl, deck.span, deck.nterms, simple);
  fits.flags = floatingflags::raised();
  return fits;
}

TEST(TwoFits, TheRepeatGivesWhatTheOneCallFunctionGivesWhenItFitsAgain) {
  for (const DeckCase& c : decks()) {
    const Fits made = bothmade(c.deck);
    const Fits repeated = withrepeat(c.deck);
    EXPECT_EQ(bitsof(repeated.coeff), bitsof(made.coeff)) << c.name;
    EXPECT_EQ(bitsof(repeated.mainconditions), bitsof(made.mainconditions)) << c.name;
    EXPECT_EQ(bitsof(repeated.simpleconditions), bitsof(made.simpleconditions)) << c.name;
    EXPECT_EQ(bits(repeated.drag), bits(made.drag)) << c.name;
    EXPECT_EQ(repeated.flags, made.flags) << c.name;
    ASSERT_EQ(made.simpleconditions.size(), 1u) << c.name;
  }
  floatingflags::clear();
}

// One station and 32767 terms: the first fit's matrix already breaks the
// 32-bit size rule, so the run ends in the main fit and never repeats it.
TEST(TwoFits, AMatrixBeyondTheSizeRuleEndsTheRunInTheMainFit) {
  const vortlin::DeckRecord deck = deckof({0.0f}, {1.0f}, 10.0f, 32767, 1);
  std::vector<float> coeff(static_cast<std::size_t>(deck.nterms));
  TwoFits two(deck, coeff);
  const HeldFit main = two.mainfit();
  ASSERT_TRUE(main.failure.has_value());
  EXPECT_EQ(*main.failure, vortlindrag::ArrayFailure::sizeoverflow);
}

}  // namespace
}  // namespace vortlinfits
