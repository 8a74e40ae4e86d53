#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>

#include "check/comparison.hpp"
#include "deckfixtures.hpp"

namespace vortlincheck {
namespace {

using testing::addpoint;
using testing::ailerondeck;
using testing::ellipticdeck;
using testing::emptydeck;
using testing::kinkeddeck;

// Loading values that are the double-precision fit's own, with no spread:
// the verdict then reads the tolerance alone.
vortlinprecise::LoadingValues valuesof(const vortlinprecise::PreciseFit& precise) {
  vortlinprecise::LoadingValues v;
  v.cl = precise.cl;
  v.cd = precise.cdi;
  v.e = precise.e;
  v.clinterval = {precise.cl, precise.cl};
  v.cdinterval = {precise.cdi, precise.cdi};
  return v;
}

// The field is nine characters wide. 1234.50000 would need ten, so it becomes nine asterisks. A
// negative value that rounds to zero keeps its sign.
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
  // At y = 0 theta is pi/2, where sin 3 theta is -1, so the load requires c1 - c3 = 2 / (4 * 10) =
  // 0.05. The harmonics are weighted by n^4, here 1 and 81, which splits the 0.05 in the ratio 81
  // to 1. The factor 5 pi below is pi times the aspect ratio 10^2 / 20.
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
  // The same deck with the flag set: coeff[1] now belongs to the third harmonic instead of the
  // second. Its sine is zero at this station, so c1 carries the whole load and rises from about
  // 0.0543 to 0.0577.
  deck.symloading = 1;
  const SingleFit symmetric = singlefit(deck);
  EXPECT_NEAR(symmetric.coeff[0], r / s, 1e-7);
  EXPECT_NEAR(symmetric.coeff[1], 0.0, 1e-7);
}

TEST(SingleFit, IsPossibleWhileTheBorderedMatrixFitsThirtyTwoBits) {
  // 32767^2 floats take 4294705156 bytes, 32768^2 take 2^32.
  vortlin::DeckRecord deck = emptydeck(10.0f, 20.0f);
  // With no stations yet, the order of the matrix is nterms alone. A station adds one row and one
  // column, so 32767 terms and one point reach 32768, the first order that no longer fits.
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
  // y over the half span is exactly 1, so theta and its sines are exactly zero even in single
  // precision. That leaves a zero row in the matrix, not a tiny pivot, which is why the singular
  // value 1.0E32 can be compared without a tolerance.
  EXPECT_EQ(singlefit(deck).condition, 1.0E32f);
}

TEST(Verdict, CleanEllipticDeckAgreesWithTheory) {
  const Comparison c = compare(ellipticdeck());
  EXPECT_TRUE(c.verdict.agree);
  EXPECT_EQ(verdicttext(c.verdict), "agree");
  // The loading has c1 = 0.05 and aspect ratio 5, so CL = 5 pi * 0.05 = 0.785398 and CD = CL^2 /
  // (5 pi) = 0.039270.
  EXPECT_EQ(reportdigits(c.single.cl), "0.78540");
  EXPECT_EQ(reportdigits(c.single.cd), "0.03927");
  EXPECT_NEAR(c.precise.e, 1.0, 1e-9);
  EXPECT_NEAR(c.preciseellipticcd, c.precise.cdi, 1e-10);
  EXPECT_NEAR(c.aspectratio, 5.0, 1e-12);
}

// The same loading given on the other side of the wing: an asymmetric one's
// harmonics of even n change sign, a symmetric one's fit is the same.
TEST(BendingOptimum, OfAMirroredDeckIsMirrored) {
  for (const vortlin::DeckRecord& deck : {ailerondeck(), kinkeddeck()}) {
    vortlin::DeckRecord mirrored = deck;
    for (float& y : mirrored.y) y = -y;
    const vortlinprecise::BendingOptimum b = compare(deck).bending;
    const vortlinprecise::BendingOptimum m = compare(mirrored).bending;
    ASSERT_EQ(m.coeff.size(), b.coeff.size());
    const double sign = deck.symloading != 0 ? 1.0 : -1.0;
    for (std::size_t j = 0; j < b.coeff.size(); ++j) {
      const double expected = j % 2 == 1 ? sign * b.coeff[j] : b.coeff[j];
      EXPECT_NEAR(m.coeff[j], expected, 1e-12 * std::abs(b.coeff[0])) << j;
    }
    EXPECT_NEAR(m.cd, b.cd, 1e-12 * b.cd);
    EXPECT_NEAR(m.efficiency, b.efficiency, 1e-12);
    EXPECT_EQ(std::isnan(m.spanratio), std::isnan(b.spanratio));
    if (!std::isnan(b.spanratio)) {
      EXPECT_NEAR(m.spanratio, b.spanratio, 1e-12);
    }
  }
}

TEST(BendingOptimum, OfTheEllipticDeckIsItsOwnLoading) {
  const Comparison c = compare(ellipticdeck());
  EXPECT_NEAR(c.bending.efficiency, 1.0, 1e-9);
  EXPECT_NEAR(c.bending.cd, c.preciseellipticcd, 1e-10);
  // 0.05 sin(theta), to the rounding of the deck's floats.
  for (std::size_t j = 0; j < c.bending.coeff.size(); ++j)
    EXPECT_NEAR(c.bending.coeff[j], j == 0 ? 0.05 : 0.0, 1e-8) << j;
}

TEST(Verdict, KinkedLoadingAtFortyEvenStationsIsNotTrusted) {
  const Comparison c = compare(kinkeddeck());
  EXPECT_FALSE(c.verdict.agree);
  EXPECT_TRUE(verdicttext(c.verdict).starts_with("do not trust the report: "))
      << verdicttext(c.verdict);
  EXPECT_NE(verdicttext(c.verdict).find("CL " + reportdigits(c.single.cl) + " should be " +
                                        reportdigits(static_cast<float>(c.loading.cl))),
            std::string::npos)
      << verdicttext(c.verdict);
  // The sound fit still passes through every point; the report's does not.
  EXPECT_LT(c.precise.largestresidual, 1e-12);
  EXPECT_GT(c.singleresidual, 1e-4);
}

TEST(Verdict, DisagreementNamesEachDifferingResult) {
  vortlin::DeckRecord deck = ellipticdeck();
  SingleFit single = singlefit(deck);
  const vortlinprecise::PreciseFit precise = doublefit(deck);
  const vortlinprecise::LoadingValues loading = valuesof(precise);
  single.cd += 0.001f;
  EXPECT_EQ(verdicttext(judge(deck, single, precise, loading, 0.0)),
            "do not trust the report: CD 0.04027 should be 0.03927 (relative difference 2.5E-02; "
            "the arithmetic: the exact fit gives 0.03927)");
  single.cl = 0.5f;
  single.condition = std::numeric_limits<float>::quiet_NaN();
  const Verdict v = judge(deck, single, precise, loading, 0.0);
  EXPECT_EQ(verdicttext(v),
            "do not trust the report: CL 0.50000 should be 0.78540 (relative difference 3.6E-01; "
            "the arithmetic: the exact fit gives 0.78540); "
            "CD 0.04027 should be 0.03927 (relative difference 2.5E-02; "
            "the arithmetic: the exact fit gives 0.03927); "
            "its condition estimate NaN gave no warning");
  ASSERT_EQ(v.reasons.size(), 3u);
  EXPECT_EQ(v.reasons[0].kind, ReasonKind::differs);
  EXPECT_EQ(v.reasons[0].quantity, "CL");
  EXPECT_EQ(v.reasons[0].report, 0.5);
  EXPECT_DOUBLE_EQ(v.reasons[0].precise, precise.cl);
  EXPECT_DOUBLE_EQ(v.reasons[0].relative, (precise.cl - 0.5) / precise.cl);
  EXPECT_EQ(v.reasons[2].kind, ReasonKind::silentcondition);
}

// A report's CL or CD against a double-precision value placed near the
// rounding boundary of the fifth decimal, and the tolerance that applies.
struct ToleranceCase {
  const char* name;
  double precise;
  float report;
  double tolerance;
  bool agree;
};

void PrintTo(const ToleranceCase& c, std::ostream* os) { *os << c.name; }

class Tolerance : public ::testing::TestWithParam<ToleranceCase> {};

TEST_P(Tolerance, DecidesWhenTheDigitsDiffer) {
  const ToleranceCase& t = GetParam();
  const vortlin::DeckRecord deck = ellipticdeck();
  for (const bool onlift : {true, false}) {
    SingleFit single = singlefit(deck);
    vortlinprecise::PreciseFit precise = doublefit(deck);
    (onlift ? single.cl : single.cd) = t.report;
    (onlift ? precise.cl : precise.cdi) = t.precise;
    const Verdict v = judge(deck, single, precise, valuesof(precise), 0.0, t.tolerance);
    EXPECT_EQ(v.agree, t.agree) << (onlift ? "CL: " : "CD: ") << verdicttext(v);
    EXPECT_EQ(v.reasons.empty(), v.agree);
    if (!t.agree) {
      ASSERT_EQ(v.reasons.size(), 1u);
      EXPECT_EQ(v.reasons[0].kind, ReasonKind::differs);
      EXPECT_EQ(v.reasons[0].quantity, onlift ? "CL" : "CD");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Tolerance,
    ::testing::Values(
        // 0.43381 against 0.43380: 2.3e-6 apart, one unit in the fifth decimal.
        ToleranceCase{"lift_one_unit_apart", 0.433804999, 0.43380502f, 1e-4, true},
        ToleranceCase{"drag_one_unit_apart", 0.0090649, 0.0090651f, 1e-4, true},
        ToleranceCase{"just_inside", 0.5, 0.50004f, 1e-4, true},
        ToleranceCase{"just_outside", 0.5, 0.500060f, 1e-4, false},
        ToleranceCase{"just_outside_below", 0.5, 0.49994f, 1e-4, false},
        ToleranceCase{"drag_just_outside", 0.0090649, 0.0090662f, 1e-4, false},
        ToleranceCase{"zero_tolerance_needs_the_digits", 0.0090649, 0.0090651f, 0.0, false},
        ToleranceCase{"zero_tolerance_same_digits", 0.0090649, 0.0090648f, 0.0, true},
        ToleranceCase{"wider_tolerance", 0.51935, 0.51684f, 1e-2, true},
        // The tolerance is the relative difference itself (exact: 0.5 is a
        // power of two), and the double just below it.
        ToleranceCase{"exactly_at_the_tolerance", 0.5, 0.50004f,
                      (static_cast<double>(0.50004f) - 0.5) / 0.5, true},
        ToleranceCase{"just_below_the_difference", 0.5, 0.50004f,
                      std::nextafter((static_cast<double>(0.50004f) - 0.5) / 0.5, 0.0), false},
        ToleranceCase{"really_wrong", 0.51935, 0.51684f, 1e-4, false}),
    [](const auto& info) { return info.param.name; });

TEST(Verdict, ReportSeriesMissingTheLoadsIsAReason) {
  // The largest load of the elliptic deck is just below 2; 1 % of it is the limit.
  const vortlin::DeckRecord deck = ellipticdeck();
  const SingleFit single = singlefit(deck);
  const vortlinprecise::PreciseFit precise = doublefit(deck);
  const double largest = largestload(deck);
  const vortlinprecise::LoadingValues loading = valuesof(precise);
  EXPECT_TRUE(judge(deck, single, precise, loading, 0.0099 * largest).agree);
  const Verdict v = judge(deck, single, precise, loading, 0.0101 * largest);
  ASSERT_EQ(v.reasons.size(), 1u);
  EXPECT_EQ(v.reasons[0].kind, ReasonKind::missesloads);
  EXPECT_NEAR(v.reasons[0].relative, 0.0101, 1e-12);
  const std::string text = reasontext(v.reasons[0]);
  EXPECT_TRUE(text.starts_with("the report's series misses a load by ")) << text;
  EXPECT_TRUE(text.ends_with("E-02, 1 % of the largest")) << text;
}

TEST(Verdict, KinkedDecksSeriesMissesItsLoadsByPercents) {
  const Comparison c = compare(kinkeddeck());
  // Searched for by kind because this deck also gives a reason for CL, so the position in the list
  // is not fixed. For this kind the report field holds the residual itself.
  const auto miss = std::find_if(c.verdict.reasons.begin(), c.verdict.reasons.end(),
                                 [](const Reason& r) { return r.kind == ReasonKind::missesloads; });
  ASSERT_NE(miss, c.verdict.reasons.end()) << verdicttext(c.verdict);
  EXPECT_GT(miss->relative, 0.01);
  EXPECT_DOUBLE_EQ(miss->report, c.singleresidual);
}

TEST(Verdict, CleanAileronDeckAgrees) {
  // Twenty stations of a rolling-wing loading with deflected ailerons: the
  // report's series stands within 0.1 % of the loads.
  const Comparison c = compare(ailerondeck());
  EXPECT_TRUE(c.verdict.agree) << verdicttext(c.verdict);
  EXPECT_LT(c.singleresidual, 1e-3 * c.largestload);
}

TEST(Verdict, ZeroAreaGivesInfiniteResultsNotToBeTrusted) {
  vortlin::DeckRecord deck = ellipticdeck();
  // Dividing by a zero area makes the coefficients infinite. Such a result has to be a reason in
  // itself, worded as "is Infinity" and not as a difference from the other fit.
  deck.sref = 0.0f;
  const Comparison c = compare(deck);
  EXPECT_FALSE(c.verdict.agree);
  EXPECT_EQ(verdicttext(c.verdict), "do not trust the report: CL is Infinity; CD is Infinity");
}

TEST(Verdict, NamesAStationBeyondTheTip) {
  vortlin::DeckRecord deck = ellipticdeck();
  addpoint(deck, 5.5, 0.5);  // the half span is 5
  // Set after addpoint so that npts includes the new station. 5.5 over the half span 5 is a cosine
  // of 1.1, which has no angle, so not-a-number spreads through the fit. The station is named
  // first because it is the cause of what follows.
  deck.nterms = 2 * deck.npts;
  const Comparison c = compare(deck);
  EXPECT_TRUE(verdicttext(c.verdict).starts_with(
      "do not trust the report: the station at y = 5.50000000 lies beyond a tip; CL is NaN"))
      << verdicttext(c.verdict);
}

TEST(Verdict, NoTermsLeaveNothingToTrust) {
  vortlin::DeckRecord deck = emptydeck(10.0f, 20.0f);
  // Zero and negative counts are treated alike: no coefficients, a CL that is not a number, and
  // one reason that replaces the complaints about CL and CD.
  for (int nterms : {0, -3}) {
    deck.nterms = nterms;
    const Comparison c = compare(deck);
    EXPECT_TRUE(c.single.coeff.empty());
    EXPECT_TRUE(std::isnan(c.single.cl));
    EXPECT_EQ(verdicttext(c.verdict),
              "do not trust the report: the deck gives no Fourier terms to fit");
  }
}

// A not-a-number load gives a not-a-number miss wherever it lies among
// the stations, on one thread and on several: the largest miss is then
// not-a-number, not the largest of the others.
TEST(Residual, ANotANumberMissIsTheLargestWhereverItLies) {
  vortlin::DeckRecord deck = emptydeck(10.0f, 20.0f);
  for (int i = 0; i < 1000; ++i) addpoint(deck, 4.9 * std::cos(1.5 * (i + 0.5) / 1000), 1.0);
  const std::vector<float> coeff(400, 0.001f);
  for (const unsigned int threads : {1u, 4u}) {
    ASSERT_TRUE(std::isfinite(largestresidual(deck, coeff, threads)));
    for (const std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{250}, std::size_t{499},
                                 std::size_t{500}, std::size_t{998}, std::size_t{999}}) {
      vortlin::DeckRecord spoilt = deck;
      spoilt.ccl[at] = std::numeric_limits<float>::quiet_NaN();
      EXPECT_TRUE(std::isnan(largestresidual(spoilt, coeff, threads)))
          << "station " << at << ", " << threads << " threads";
    }
  }
}

// The largest load is the largest in magnitude, a negative one too.
TEST(LargestLoad, IsTheLargestMagnitude) {
  vortlin::DeckRecord deck = emptydeck(10.0f, 20.0f);
  for (const double load : {0.5, -3.0, 2.0}) addpoint(deck, 1.0, load);
  EXPECT_EQ(largestload(deck), 3.0);
  deck.ccl = {-0.25f, -0.75f};
  EXPECT_EQ(largestload(deck), 0.75);
}

TEST(Residual, OfTheReportsSeriesIsMeasuredAtTheDecksStations) {
  // 0.05 sin(theta) reproduces the elliptic loads; 0.06 misses the load at
  // y = 0 by 4 * 10 * 0.01 = 0.4.
  vortlin::DeckRecord deck = emptydeck(10.0f, 20.0f);
  addpoint(deck, 0.0, 2.0);
  addpoint(deck, 4.0, 1.2);
  const std::vector<float> exact{0.05f}, off{0.06f};
  EXPECT_LT(largestresidual(deck, exact), 1e-6);
  // At y = 4 sin(theta) is 0.6, so the miss there is 40 * 0.01 * 0.6 = 0.24. The larger one at the
  // root is returned.
  EXPECT_NEAR(largestresidual(deck, off), 0.4, 1e-6);
}

}  // namespace
}  // namespace vortlincheck
