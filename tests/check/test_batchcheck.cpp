// The checks of many loadings at the same stations against compare() of
// each loading's deck: the loading's own values, the double-precision fit,
// the report's series' miss and the verdict, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "check/batchcheck.hpp"
#include "check/comparison.hpp"
#include "vortlin/factorised.hpp"

namespace vortlincheck {
namespace {

// Compares the bit patterns, which is stricter than == in one way and looser in another: 0.0 and
// -0.0 differ, while a NaN equals a NaN of the same bits, so rows whose figures are not finite can
// still be compared.
bool samebits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Cosine-spaced stations on a span of 12 and area 14; near the tip, the
// outermost moved to within 1e-4 of it, where some loadings stop agreeing.
vortlin::DeckRecord stationsof(int points, bool symmetric, std::int32_t terms, bool neartip) {
  vortlin::DeckRecord deck;
  deck.span = 12.0f;
  deck.sref = 14.0f;
  deck.symloading = symmetric ? 1 : 0;
  deck.nterms = terms;
  deck.npts = points;
  for (int i = 0; i < points; ++i) {
    // Half steps keep the stations off the tips and, with symmetric loading, off the root. For 40
    // symmetric points theta runs from pi/160 to 79 pi/160, so y falls from 5.9988 and stays
    // positive; 41 points over the whole span put the middle one (i = 20) at theta = pi/2,
    // midspan.
    const double theta = (i + 0.5) * std::numbers::pi / (symmetric ? 2 * points : points);
    deck.y.push_back(static_cast<float>(6.0 * std::cos(theta)));
  }
  // Theta grows with the index, so y[0] is the station nearest the tip; moving it outwards leaves
  // the stations in falling order.
  if (neartip) deck.y[0] = 5.9999f;
  // The zeros only keep ccl as long as y; the comparison puts a row of loads in their place.
  deck.ccl.assign(deck.y.size(), 0.0f);
  return deck;
}

// Row after row: elliptic, with a spike, alternating, a step, constant, a
// loaded tip.
std::vector<float> loadingsat(const vortlin::DeckRecord& deck) {
  std::vector<float> loads;
  const std::size_t n = deck.y.size();
  for (int family = 0; family < 6; ++family) {
    for (std::size_t i = 0; i < n; ++i) {
      const double eta = deck.y[i] / 6.0;
      // The clamp keeps the root real if rounding ever carried eta past 1.
      const double elliptic = std::sqrt(std::max(1.0 - eta * eta, 0.0));
      const double loads6[6] = {elliptic,
                                elliptic + (i == n / 2 ? 1.0 : 0.0),
                                elliptic * (i % 2 == 0 ? 1.2 : 0.8),
                                std::abs(eta) < 0.5 ? 1.0 : 0.2,
                                1.0,
                                elliptic + 0.5};
      // One row is finished before the next begins, so the load of family f at station i is at f *
      // n + i; 40 stations give 240 loads.
      loads.push_back(static_cast<float>(loads6[family]));
    }
  }
  return loads;
}

// The report's fits of the loadings from one factorisation, as the Python
// package's Stations makes them.
struct Reports {
  std::vector<float> coeff, cl, cd, drag;
  std::vector<std::uint32_t> flags;
  float condition = 0.0f;
  // The coeff handed out is a view of this struct's vector, so the Reports must outlive the fits
  // taken from it.
  ReportFits fits() const { return {coeff, cl, cd, condition}; }
};

// The number of rows follows from the sizes: 240 loads at 40 stations are 6 rows, and 80 terms
// then need 480 coefficients. The vectors get their full size first, because fit() writes into the
// storage it is handed.
Reports reportsof(const vortlin::DeckRecord& deck, const std::vector<float>& loads) {
  const std::size_t count = loads.size() / deck.y.size();
  const vortlindrag::FactorisedSystem system(deck.y, deck.span, deck.nterms, deck.symloading);
  Reports r;
  r.coeff.resize(count * static_cast<std::size_t>(deck.nterms));
  r.cl.resize(count);
  r.cd.resize(count);
  r.drag.resize(count);
  r.flags.resize(count);
  system.fit(loads, deck.sref, {r.coeff, r.cl, r.cd, r.drag, r.flags});
  r.condition = system.condition();
  return r;
}

struct Case {
  int points;
  bool symmetric;
  std::int32_t terms;
  bool neartip;
};

class BatchAgainstCompare : public ::testing::TestWithParam<Case> {};

TEST_P(BatchAgainstCompare, EachRowIsTheComparisonOfItsDeck) {
  const Case c = GetParam();
  const vortlin::DeckRecord stations = stationsof(c.points, c.symmetric, c.terms, c.neartip);
  const std::vector<float> loads = loadingsat(stations);
  const std::size_t count = loads.size() / stations.y.size();
  const Reports reports = reportsof(stations, loads);
  const BatchCheck batch(stations);
  std::vector<RowCheck> rows(count);
  // Stops the test here on a refusal, as the rows would then hold nothing worth comparing.
  ASSERT_TRUE(batch.check(loads, reports.fits(), defaulttolerance, 0, rows));
  for (std::size_t k = 0; k < count; ++k) {
    // Cuts row k out of the loads: at 40 stations row 2 is loads 80 to 119.
    vortlin::DeckRecord deck = stations;
    deck.ccl.assign(loads.begin() + static_cast<std::ptrdiff_t>(k * stations.y.size()),
                    loads.begin() + static_cast<std::ptrdiff_t>((k + 1) * stations.y.size()));
    const Comparison whole = compare(deck, defaulttolerance, Spanwise::left);
    const RowCheck& row = rows[k];
    SCOPED_TRACE("row " + std::to_string(k));
    // The factorised fit must give the very CL of the deck fitted alone; otherwise the checks
    // below would start from different reports.
    EXPECT_EQ(reports.cl[k], whole.single.cl);
    EXPECT_TRUE(samebits(row.singleresidual, whole.singleresidual));
    EXPECT_TRUE(samebits(row.loading.cl, whole.loading.cl));
    EXPECT_TRUE(samebits(row.loading.cd, whole.loading.cd));
    EXPECT_TRUE(samebits(row.loading.cdinterval.lo, whole.loading.cdinterval.lo));
    EXPECT_TRUE(samebits(row.exactcl, whole.precise.cl));
    EXPECT_TRUE(samebits(row.exactcd, whole.precise.cdi));
    EXPECT_EQ(row.exact.certified, whole.exact.certified);
    EXPECT_EQ(row.verdict.agree, whole.verdict.agree);
    EXPECT_EQ(row.text, verdicttext(whole.verdict));
  }
}

// Both symmetries with twice as many terms as points, first plain and then with the station near
// the tip, and last 10 terms for 40 points, too few to pass through every load.
INSTANTIATE_TEST_SUITE_P(Stations, BatchAgainstCompare,
                         ::testing::Values(Case{40, true, 80, false}, Case{41, false, 82, false},
                                           Case{40, true, 80, true}, Case{41, false, 82, true},
                                           Case{40, true, 10, false}));

// The cases above hold rows that agree and rows that do not.
TEST(BatchCheck, NearATipSomeRowsAgreeAndSomeDoNot) {
  const vortlin::DeckRecord stations = stationsof(40, true, 80, true);
  const std::vector<float> loads = loadingsat(stations);
  const Reports reports = reportsof(stations, loads);
  std::vector<RowCheck> rows(6);
  ASSERT_TRUE(BatchCheck(stations).check(loads, reports.fits(), defaulttolerance, 1, rows));
  EXPECT_TRUE(rows[0].verdict.agree);
  // Row 4 is the constant load: a sine series vanishes at the tip, yet here it must still reach
  // 1.0 at theta = 0.0058. Row 0, the elliptic load, falls to zero there by itself.
  EXPECT_FALSE(rows[4].verdict.agree);
}

TEST(BatchCheck, GivesTheSameRowsOnOneThreadAndOnMany) {
  const vortlin::DeckRecord stations = stationsof(41, false, 82, true);
  std::vector<float> loads;
  // Eight copies of the six families make the 48 rows that both result vectors are sized for.
  for (int copy = 0; copy < 8; ++copy) {
    const std::vector<float> six = loadingsat(stations);
    loads.insert(loads.end(), six.begin(), six.end());
  }
  const Reports reports = reportsof(stations, loads);
  const BatchCheck batch(stations);
  std::vector<RowCheck> one(48), many(48);
  ASSERT_TRUE(batch.check(loads, reports.fits(), defaulttolerance, 1, one));
  ASSERT_TRUE(batch.check(loads, reports.fits(), defaulttolerance, 8, many));
  // Each row must depend on its own loads alone, whichever thread takes it and in whatever order.
  for (std::size_t k = 0; k < one.size(); ++k) {
    EXPECT_TRUE(samebits(one[k].loading.cl, many[k].loading.cl)) << k;
    EXPECT_TRUE(samebits(one[k].exactcd, many[k].exactcd)) << k;
    EXPECT_EQ(one[k].text, many[k].text) << k;
  }
}

// Ten stations and 20 loads make two rows, with 2 * 20 = 40 coefficients. Each refusal spoils one
// size and leaves the others right: three result rows, 19 loads, 39 coefficients.
TEST(BatchCheck, RefusesSizesThatDoNotAgree) {
  const vortlin::DeckRecord stations = stationsof(10, true, 20, false);
  const std::vector<float> loads(20, 1.0f);
  const Reports reports = reportsof(stations, loads);
  const BatchCheck batch(stations);
  std::vector<RowCheck> rows(2), three(3);
  EXPECT_TRUE(batch.check(loads, reports.fits(), defaulttolerance, 0, rows));
  EXPECT_FALSE(batch.check(loads, reports.fits(), defaulttolerance, 0, three));
  EXPECT_FALSE(batch.check(std::span(loads).first(19), reports.fits(), defaulttolerance, 0, rows));
  ReportFits shortfits = reports.fits();
  shortfits.coeff = shortfits.coeff.first(39);
  EXPECT_FALSE(batch.check(loads, shortfits, defaulttolerance, 0, rows));
  // No loads, no fits and no rows agree with each other, so an empty batch is accepted.
  std::vector<RowCheck> none;
  EXPECT_TRUE(batch.check({}, {}, defaulttolerance, 0, none));
}

}  // namespace
}  // namespace vortlincheck
