// The verdict against the loading's own values: a table of reports right,
// wrong by the arithmetic, by the method, by both, and right by chance;
// real decks of each kind; and loadings whose lift and drag theory gives.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "check/checkdeck.hpp"
#include "check/comparison.hpp"
#include "deckfixtures.hpp"

namespace vortlincheck {
namespace {

using std::numbers::pi;

vortlinprecise::LoadingValues valuesaround(double cl, double cd, double spread) {
  vortlinprecise::LoadingValues v;
  v.cl = cl;
  v.cd = cd;
  v.clinterval = {cl * (1 - spread), cl * (1 + spread)};
  v.cdinterval = {cd * (1 - spread), cd * (1 + spread)};
  return v;
}

// The elliptic deck's own values: CL = pi AR 0.05, CD = CL^2 / (pi AR), AR 5.
constexpr double ellipticcl = pi * 5 * 0.05;
constexpr double ellipticcd = ellipticcl * ellipticcl / (pi * 5);

struct VerdictCase {
  const char* name;
  // Changes made to the elliptic deck's real fits and to the loading's
  // values (those of theory, 0.1 % apart) before the verdict.
  float reportcl;          // 0: the report's own
  double exactcl;          // 0: the double fit's own
  double condition;        // 0: the double fit's own
  double singlemiss;       // the report series' largest miss, a fraction of the largest load
  bool agree;
  std::vector<ReasonKind> kinds;
  Causes clcauses;
  const char* cltext;  // a part of the CL reason's text
};

void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.name; }

class VerdictTable : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(VerdictTable, NamesTheLoadingsValueAndTheCauses) {
  const VerdictCase& t = GetParam();
  const vortlin::DeckRecord deck = testing::ellipticdeck();
  SingleFit single = singlefit(deck);
  vortlinprecise::PreciseFit precise = doublefit(deck);
  if (t.reportcl != 0) single.cl = t.reportcl;
  if (t.exactcl != 0) precise.cl = t.exactcl;
  if (t.condition != 0) precise.condition = t.condition;
  const vortlinprecise::LoadingValues loading = valuesaround(ellipticcl, ellipticcd, 1e-3);
  const Verdict v =
      judge(deck, single, precise, loading, t.singlemiss * largestload(deck), defaulttolerance);
  EXPECT_EQ(v.agree, t.agree) << verdicttext(v);
  std::vector<ReasonKind> kinds;
  for (const Reason& r : v.reasons) kinds.push_back(r.kind);
  EXPECT_EQ(kinds, t.kinds) << verdicttext(v);
  if (!v.reasons.empty() && v.reasons[0].kind == ReasonKind::differs) {
    const Reason& cl = v.reasons[0];
    EXPECT_EQ(cl.quantity, "CL");
    EXPECT_EQ(cl.loading, ellipticcl);  // every "should be" is the loading's
    EXPECT_EQ(cl.causes.arithmetic, t.clcauses.arithmetic) << reasontext(cl);
    EXPECT_EQ(cl.causes.method, t.clcauses.method) << reasontext(cl);
    EXPECT_NE(reasontext(cl).find(t.cltext), std::string::npos) << reasontext(cl);
  }
}

using K = ReasonKind;
INSTANTIATE_TEST_SUITE_P(
    Cases, VerdictTable,
    ::testing::Values(
        VerdictCase{"right", 0, 0, 0, 0.0, true, {}, {}, ""},
        // The report is not the exact solution of its problem; that one is the loading's.
        VerdictCase{"arithmetic", 0.80f, 0, 0, 0.0, false, {K::differs}, {true, false},
                    "CL 0.80000 should be 0.78540 (relative difference 1.9E-02; the arithmetic: "
                    "the exact fit gives 0.78540)"},
        // The report is the exact solution, and that is not the loading's.
        VerdictCase{"method", 0.80f, 0.80, 0, 0.0, false, {K::differs, K::method}, {false, true},
                    "; the method: the exact fit gives 0.80000"},
        VerdictCase{"both", 0.82f, 0.80, 0, 0.0, false, {K::differs, K::method}, {true, true},
                    "; the arithmetic and the method: the exact fit gives 0.80000"},
        // A condition of 1e13 leaves the exact fit uncertain in its fourth
        // digit: it names no cause, and the verdict says so.
        VerdictCase{"uncertified", 0.80f, 0, 1e13, 0.0, false, {K::differs, K::unchecked},
                    {false, false}, "(relative difference 1.9E-02; no certified exact fit)"},
        // Uncertified but agreeing: the loading's values are the answer.
        VerdictCase{"uncertified_right", 0, 0, 1e13, 0.0, true, {}, {}, ""},
        // The report's figures are the loading's, but its series misses the
        // loads by 5 %: right by chance, not trusted.
        VerdictCase{"right_by_chance", 0, 0.80, 0, 0.05, false, {K::missesloads}, {}, ""},
        // Within the loading's interval but far from the exact fit: agrees.
        VerdictCase{"within_the_interval", 0.7860f, 0, 0, 0.0, true, {}, {}, ""}),
    [](const auto& info) { return info.param.name; });

TEST(VerdictTable, AReportOfALoadingWithoutValuesCannotBeChecked) {
  const vortlin::DeckRecord deck = testing::ellipticdeck();
  vortlinprecise::LoadingValues loading;  // not-a-number throughout
  const Verdict v = judge(deck, singlefit(deck), doublefit(deck), loading, 0.0);
  ASSERT_FALSE(v.agree);
  EXPECT_EQ(reasontext(v.reasons[0]),
            "CL 0.78540 cannot be checked: the loading's own value is NaN");
}

// --- Real decks ---

vortlin::DeckRecord fixturedeck(const std::string& name) {
  vortlin::DeckRecord deck;
  EXPECT_EQ(readdeckfile(std::string(VORTLIN_FIXTURES) + "/" + name, deck), "");
  return deck;
}

// The rolling wing with ailerons at 400 even stations and 800 terms: the
// single-precision elimination breaks down (the report prints CL -0.08217,
// CD 7.91130), the exact fit is certified and is the loading's. The same
// wing at 300 cosine stations gives CL 0.58905 (the golden report).
TEST(RealDecks, AnArithmeticFailureNamesTheLoadingsValue) {
  const vortlin::DeckRecord deck = fixturedeck("golden/asym_even_400/asym_even_400.ccl");
  const Comparison c = compare(deck, defaulttolerance, Spanwise::left);
  EXPECT_EQ(reportdigits(c.single.cl), "-0.08217");
  EXPECT_TRUE(c.exact.certified);
  EXPECT_FALSE(c.verdict.agree);
  const Reason& cl = c.verdict.reasons.at(0);
  ASSERT_EQ(cl.kind, ReasonKind::differs);
  EXPECT_TRUE(cl.causes.arithmetic);
  EXPECT_FALSE(cl.causes.method);
  EXPECT_TRUE(withinloading(0.58905f, c.loading.cl, c.loading.clinterval, defaulttolerance));
  EXPECT_TRUE(reasontext(cl).starts_with("CL -0.08217 should be " +
                                         reportdigits(static_cast<float>(c.loading.cl))))
      << reasontext(cl);
}

TEST(RealDecks, TermsBelowThePointsAreTheMethodsFault) {
  const Comparison c = compare(testing::fewtermsdeck(), defaulttolerance, Spanwise::left);
  EXPECT_FALSE(c.exact.certified);
  EXPECT_FALSE(c.verdict.agree);
  std::vector<ReasonKind> kinds;
  for (const Reason& r : c.verdict.reasons) kinds.push_back(r.kind);
  EXPECT_EQ(kinds, (std::vector<ReasonKind>{ReasonKind::differs, ReasonKind::differs,
                                            ReasonKind::method, ReasonKind::unchecked,
                                            ReasonKind::missesloads}))
      << verdicttext(c.verdict);
  EXPECT_TRUE(c.verdict.reasons[0].causes.method);
  EXPECT_EQ(reasontext(c.verdict.reasons[2]),
            "the exact fit is not the loading's: TERMS 20 is below the 40 points");
  EXPECT_TRUE(reasontext(c.verdict.reasons[3])
                  .starts_with("the arithmetic could not be checked: no exact fit passes"));
}

// --- Loadings whose lift and drag theory gives ---

// ccl = 4 span sum a(n) sin(n theta) over odd n: CL = pi AR a(1), CD = pi AR
// sum n a(n)^2. "sqrt tip" is (1 - eta^2)^(3/2), sin^3 = (3 sin - sin 3)/4.
struct Shape {
  const char* name;
  std::vector<double> a;  // a(1), a(3), a(5), ...
};

struct LoadingCase {
  Shape shape;
  bool cosine;
  bool tipstation;
  int stations;
};

void PrintTo(const LoadingCase& c, std::ostream* os) {
  *os << c.shape.name << (c.cosine ? " cosine " : " even ") << c.stations
      << (c.tipstation ? " with a tip station" : "");
}

vortlin::DeckRecord shapedeck(const LoadingCase& c) {
  const double span = 10.0, halfspan = 5.0;
  vortlin::DeckRecord deck = testing::emptydeck(10.0f, 16.0f);
  auto load = [&](double eta) {
    const double theta = std::acos(eta);
    double sum = 0.0;
    for (std::size_t j = 0; j < c.shape.a.size(); ++j) {
      sum += c.shape.a[j] * std::sin(static_cast<double>(2 * j + 1) * theta);
    }
    return 4.0 * span * sum;
  };
  if (c.tipstation) testing::addpoint(deck, halfspan, 0.0);
  for (int i = 0; i < c.stations; ++i) {
    const double eta = c.cosine ? std::cos(pi / 2 * (i + 0.5) / c.stations)
                                : 1.0 - (i + 0.5) / c.stations;
    testing::addpoint(deck, halfspan * eta, load(eta));
  }
  deck.nterms = 2 * deck.npts;
  return deck;
}

class KnownLoading : public ::testing::TestWithParam<LoadingCase> {};

TEST_P(KnownLoading, ItsValuesHoldTheoryAndTheVerdictOrAdviceReachesThem) {
  const LoadingCase& t = GetParam();
  const double ar = 100.0 / 16.0;
  double cd = 0.0;
  for (std::size_t j = 0; j < t.shape.a.size(); ++j) {
    cd += pi * ar * static_cast<double>(2 * j + 1) * t.shape.a[j] * t.shape.a[j];
  }
  const double cl = pi * ar * t.shape.a[0];
  const vortlin::DeckRecord deck = shapedeck(t);
  const Comparison c = compare(deck, defaulttolerance, Spanwise::left);
  // The loading's values hold theory, within the tolerance beyond their range.
  EXPECT_TRUE(withinloading(static_cast<float>(cl), c.loading.cl, c.loading.clinterval,
                            defaulttolerance))
      << "CL " << cl << " against " << c.loading.clinterval.lo << " to " << c.loading.clinterval.hi;
  EXPECT_TRUE(withinloading(static_cast<float>(cd), c.loading.cd, c.loading.cdinterval,
                            defaulttolerance))
      << "CD " << cd << " against " << c.loading.cdinterval.lo << " to " << c.loading.cdinterval.hi;
  if (c.verdict.agree) {
    EXPECT_FALSE(c.advice.searched);
    EXPECT_NEAR(c.single.cl, cl, 2e-3 * cl);
    EXPECT_NEAR(c.single.cd, cd, 2e-2 * cd);
  } else {
    // The report cannot be trusted: a change of the deck makes it right.
    ASSERT_TRUE(c.advice.found) << verdicttext(c.verdict);
    EXPECT_NEAR(c.advice.tried.back().cl, cl, 2e-3 * cl);
    EXPECT_NEAR(c.advice.tried.back().cd, cd, 2e-2 * cd);
  }
}

std::vector<LoadingCase> loadingcases() {
  const Shape shapes[] = {{"elliptic", {0.02}},
                          {"three_terms", {0.02, 0.002, 0.0005}},
                          {"sqrt_tip", {0.75 * 0.02, -0.25 * 0.02}}};
  std::vector<LoadingCase> cases;
  for (const Shape& shape : shapes) {
    for (const bool cosine : {true, false}) {
      for (const bool tip : {false, true}) {
        for (const int stations : {12, 60}) cases.push_back({shape, cosine, tip, stations});
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Theory, KnownLoading, ::testing::ValuesIn(loadingcases()),
                         [](const auto& info) {
                           const LoadingCase& c = info.param;
                           return std::string(c.shape.name) + (c.cosine ? "_cosine_" : "_even_") +
                                  std::to_string(c.stations) + (c.tipstation ? "_tip" : "");
                         });

// On even stations the loading's drag is known about as closely as on
// cosine ones: a report 2 % off it does not agree, while the report of the
// deck itself does. (The strip sum at 40 even stations was 3 % off, and its
// range of +-5 % let a report that far off the loading's drag agree.)
TEST(RealDecks, AReportAFewPerCentOffTheDragOfAnEvenDeckIsNotTrusted) {
  const LoadingCase t{{"three_terms", {0.02, 0.002, 0.0005}}, false, false, 40};
  const vortlin::DeckRecord deck = shapedeck(t);
  const vortlinprecise::LoadingValues loading = loadingvalues(deck);
  const SingleFit own = singlefit(deck);
  const vortlinprecise::PreciseFit precise = doublefit(deck);
  EXPECT_TRUE(judge(deck, own, precise, loading, 0.0, defaulttolerance).agree);
  for (const double off : {-0.05, -0.02, 0.02, 0.05}) {
    SingleFit report = own;
    report.cd = static_cast<float>(loading.cd * (1.0 + off));
    const Verdict v = judge(deck, report, precise, loading, 0.0, defaulttolerance);
    EXPECT_FALSE(v.agree) << off;
  }
}

}  // namespace
}  // namespace vortlincheck
