#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "check/comparison.hpp"
#include "deckfixtures.hpp"

namespace vortlincheck {
namespace {

using testing::addpoint;
using testing::ellipticdeck;
using testing::emptydeck;
using testing::kinkeddeck;

TEST(ReportDigits, AreThoseOfTheReportsFivePlaceField) {
  EXPECT_EQ(reportdigits(0.785398f), "0.78540");
  EXPECT_EQ(reportdigits(-0.000001f), "-0.00000");
  EXPECT_EQ(reportdigits(12.5f), "12.50000");
  EXPECT_EQ(reportdigits(1234.5f), "*********");
  EXPECT_EQ(reportdigits(std::numeric_limits<float>::quiet_NaN()), "NaN");
  EXPECT_EQ(reportdigits(std::numeric_limits<float>::infinity()), "Infinity");
}

TEST(SingleFit, SinglePointWorkedByHand) {
  // One station at y = 0 with two terms: c1 = 0.05 * 81/82, CL = 5 pi c1 and
  // CD = 5 pi (c1^2 + 3 c3^2), c3 = -0.05/82.
  vortlin::DeckRecord deck = emptydeck(10.0f, 20.0f);
  addpoint(deck, 0.0, 2.0);
  deck.nterms = 2;
  const SingleFit fit = singlefit(deck);
  const double c1 = 0.05 * 81 / 82, c3 = -0.05 / 82;
  ASSERT_EQ(fit.coeff.size(), 2u);
  EXPECT_NEAR(fit.coeff[0], c1, 1e-8);
  EXPECT_NEAR(fit.coeff[1], c3, 1e-8);
  EXPECT_NEAR(fit.cl, 5 * std::numbers::pi * c1, 2e-7);
  EXPECT_NEAR(fit.cd, 5 * std::numbers::pi * (c1 * c1 + 3 * c3 * c3), 1e-8);
  EXPECT_TRUE(std::isfinite(fit.condition));
  EXPECT_GT(fit.condition, 1.0f);
}

TEST(SingleFit, FollowsTheDecksSymmetryFlag) {
  // One station at y = span/4: theta = pi/3, sin theta = sin 2 theta = s =
  // sqrt(3)/2, sin 3 theta = 0; r = 2 / 40. With all harmonics the weights
  // pi and 16 pi share the load as c1 = r / (s 17/16), c2 = c1 / 16; with
  // odd ones the third harmonic cannot help and c1 = r / s.
  vortlin::DeckRecord deck = emptydeck(10.0f, 20.0f);
  addpoint(deck, 2.5, 2.0);
  deck.nterms = 2;
  const double r = 0.05, s = std::sqrt(3.0) / 2;
  deck.symloading = 0;
  const SingleFit asymmetric = singlefit(deck);
  EXPECT_NEAR(asymmetric.coeff[0], r / (s * 17 / 16), 1e-7);
  EXPECT_NEAR(asymmetric.coeff[1], r / (s * 17), 1e-7);
  deck.symloading = 1;
  const SingleFit symmetric = singlefit(deck);
  EXPECT_NEAR(symmetric.coeff[0], r / s, 1e-7);
  EXPECT_NEAR(symmetric.coeff[1], 0.0, 1e-7);
}

TEST(SingleFit, IsPossibleWhileTheBorderedMatrixFitsThirtyTwoBits) {
  // 32767^2 floats take 4294705156 bytes, 32768^2 take 2^32.
  vortlin::DeckRecord deck = emptydeck(10.0f, 20.0f);
  deck.nterms = 32767;
  EXPECT_TRUE(reportfitpossible(deck));
  deck.nterms = 32768;
  EXPECT_FALSE(reportfitpossible(deck));
  deck.nterms = 32767;
  addpoint(deck, 0.0, 1.0);
  EXPECT_FALSE(reportfitpossible(deck));
}

TEST(SingleFit, LoadedTipMakesTheBorderedSystemExactlySingular) {
  vortlin::DeckRecord deck = emptydeck(2.0f, 1.0f);
  addpoint(deck, 0.0, 1.0);
  addpoint(deck, 1.0, 0.5);  // at the tip, where every sine vanishes
  deck.nterms = 4;
  EXPECT_EQ(singlefit(deck).condition, 1.0E32f);
}

TEST(Verdict, CleanEllipticDeckAgreesWithTheory) {
  const Comparison c = compare(ellipticdeck());
  EXPECT_TRUE(c.verdict.agree);
  EXPECT_EQ(c.verdict.text, "agree");
  EXPECT_EQ(reportdigits(c.single.cl), "0.78540");
  EXPECT_EQ(reportdigits(c.single.cd), "0.03927");
  EXPECT_NEAR(c.precise.e, 1.0, 1e-9);
  EXPECT_NEAR(c.preciseellipticcd, c.precise.cdi, 1e-10);
  EXPECT_NEAR(c.aspectratio, 5.0, 1e-12);
}

TEST(Verdict, KinkedLoadingAtFortyEvenStationsIsNotTrusted) {
  const Comparison c = compare(kinkeddeck());
  EXPECT_FALSE(c.verdict.agree);
  EXPECT_TRUE(c.verdict.text.starts_with("do not trust the report: ")) << c.verdict.text;
  EXPECT_NE(c.verdict.text.find("CL " + reportdigits(c.single.cl) + " should be " +
                                reportdigits(static_cast<float>(c.precise.cl))),
            std::string::npos)
      << c.verdict.text;
  // The sound fit still passes through every point; the report's does not.
  EXPECT_LT(c.precise.largestresidual, 1e-12);
  EXPECT_GT(c.singleresidual, 1e-4);
}

TEST(Verdict, DisagreementNamesEachDifferingResult) {
  vortlin::DeckRecord deck = ellipticdeck();
  SingleFit single = singlefit(deck);
  const vortlinprecise::PreciseFit precise = doublefit(deck);
  single.cd += 0.001f;
  EXPECT_EQ(judge(deck, single, precise).text,
            "do not trust the report: CD 0.04027 should be 0.03927");
  single.cl = 0.5f;
  single.condition = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(judge(deck, single, precise).text,
            "do not trust the report: CL 0.50000 should be 0.78540; CD 0.04027 should be 0.03927; "
            "its condition estimate NaN gave no warning");
}

TEST(Verdict, ZeroAreaGivesInfiniteResultsNotToBeTrusted) {
  vortlin::DeckRecord deck = ellipticdeck();
  deck.sref = 0.0f;
  const Comparison c = compare(deck);
  EXPECT_FALSE(c.verdict.agree);
  EXPECT_EQ(c.verdict.text, "do not trust the report: CL is Infinity; CD is Infinity");
}

TEST(Verdict, NamesAStationBeyondTheTip) {
  vortlin::DeckRecord deck = ellipticdeck();
  addpoint(deck, 5.5, 0.5);  // the half span is 5
  deck.nterms = 2 * deck.npts;
  const Comparison c = compare(deck);
  EXPECT_TRUE(c.verdict.text.starts_with(
      "do not trust the report: the station at y = 5.50000000 lies beyond a tip; CL is NaN"))
      << c.verdict.text;
}

TEST(Verdict, NoTermsLeaveNothingToTrust) {
  vortlin::DeckRecord deck = emptydeck(10.0f, 20.0f);
  for (int nterms : {0, -3}) {
    deck.nterms = nterms;
    const Comparison c = compare(deck);
    EXPECT_TRUE(c.single.coeff.empty());
    EXPECT_TRUE(std::isnan(c.single.cl));
    EXPECT_EQ(c.verdict.text, "do not trust the report: the deck gives no Fourier terms to fit");
  }
}

TEST(Residual, OfTheReportsSeriesIsMeasuredAtTheDecksStations) {
  // 0.05 sin(theta) reproduces the elliptic loads; 0.06 misses the load at
  // y = 0 by 4 * 10 * 0.01 = 0.4.
  vortlin::DeckRecord deck = emptydeck(10.0f, 20.0f);
  addpoint(deck, 0.0, 2.0);
  addpoint(deck, 4.0, 1.2);
  const std::vector<float> exact{0.05f}, off{0.06f};
  EXPECT_LT(largestresidual(deck, exact), 1e-6);
  EXPECT_NEAR(largestresidual(deck, off), 0.4, 1e-6);
}

}  // namespace
}  // namespace vortlincheck
