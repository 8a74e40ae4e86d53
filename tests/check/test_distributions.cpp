#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "check/comparison.hpp"
#include "check/distributions.hpp"
#include "deckfixtures.hpp"

namespace vortlincheck {
namespace {

using std::numbers::pi;

TEST(Distributions, EllipticDeckHasAConstantInducedAngleAndDragInProportion) {
  const vortlin::DeckRecord deck = testing::ellipticdeck();
  const Comparison c = compare(deck);
  const double constant = c.precise.cl / (pi * c.aspectratio);  // CL / (pi AR)
  // The deck's loads are floats: the higher harmonics they leave, about 1e-9,
  // weigh n^2 in the induced angle at the tips.
  for (const SpanwiseTable* t : {&c.distributions.stations, &c.distributions.angles}) {
    for (std::size_t k = 0; k < t->y.size(); ++k) {
      EXPECT_NEAR(t->doubleangle[k], constant, 5e-6) << "at y = " << t->y[k];
      EXPECT_NEAR(t->singleangle[k], constant, 5e-6) << "at y = " << t->y[k];
      EXPECT_NEAR(t->doubledrag[k], constant * t->doubleccl[k], 1e-6);
      EXPECT_DOUBLE_EQ(t->etahalfspan[k], 2 * t->y[k] / 10.0);
    }
  }
  // At the deck's stations the double-precision series is the deck's load.
  const SpanwiseTable& s = c.distributions.stations;
  ASSERT_EQ(s.y.size(), deck.y.size());
  for (std::size_t i = 0; i < s.y.size(); ++i) {
    EXPECT_EQ(s.y[i], deck.y[i]);
    EXPECT_EQ(s.deckccl[i], deck.ccl[i]);
    EXPECT_NEAR(s.doubleccl[i], deck.ccl[i], 1e-12);
  }
}

// Each fit's local induced drag is its own series times its own induced
// angle. The single fit here is 1/16 sin(theta) alone: its angle is 1/16
// everywhere and its local drag 4 span (1/16)^2 sin(theta); the double fit
// adds a fifth harmonic that changes both of its own.
TEST(Distributions, EachFitsLocalDragComesFromItsOwnAngle) {
  const vortlin::DeckRecord deck = testing::ellipticdeck();
  const std::vector<float> single{0.0625f};
  const std::vector<double> precise{0.0625, 0.0, 0.01};
  const Distributions d = spanwise(deck, single, precise);
  for (const SpanwiseTable* t : {&d.stations, &d.angles}) {
    for (std::size_t k = 0; k < t->y.size(); ++k) {
      const double sine = std::sqrt(1.0 - t->etahalfspan[k] * t->etahalfspan[k]);
      EXPECT_NEAR(t->singleangle[k], 0.0625, 1e-12) << "at y = " << t->y[k];
      EXPECT_NEAR(t->singledrag[k], 4.0 * 10.0 * 0.0625 * 0.0625 * sine, 1e-12)
          << "at y = " << t->y[k];
      EXPECT_NEAR(t->doubledrag[k], t->doubleccl[k] * t->doubleangle[k], 1e-15);
    }
  }
}

TEST(Distributions, EvenAnglesRunFromTheTipToTheRootOrTheOtherTip) {
  vortlin::DeckRecord deck = testing::ellipticdeck();
  const SpanwiseTable half = compare(deck).distributions.angles;
  ASSERT_EQ(half.y.size(), static_cast<std::size_t>(distributionangles));
  EXPECT_EQ(half.y.front(), 5.0);
  EXPECT_EQ(half.y.back(), 0.0);
  EXPECT_EQ(half.doubleccl.front(), 0.0);  // no load at the tip
  EXPECT_NEAR(half.y[50], 5.0 * std::cos(pi / 4), 1e-12);
  EXPECT_TRUE(std::isnan(half.deckccl[3]));
  deck.symloading = 0;
  const SpanwiseTable whole = compare(deck).distributions.angles;
  EXPECT_EQ(whole.y.front(), 5.0);
  EXPECT_EQ(whole.y[50], 0.0);
  EXPECT_EQ(whole.y.back(), -5.0);
}

TEST(Distributions, CsvHasTheDocumentedColumnsAndOneLineARow) {
  const vortlin::DeckRecord deck = testing::ellipticdeck();
  const Comparison c = compare(deck);
  std::istringstream csv(distributionscsv(c.distributions));
  std::string line;
  std::getline(csv, line);
  EXPECT_EQ(line,
            "where,y,eta_half_span,ccl_deck,ccl_double,ccl_single,alpha_i_double,alpha_i_single,"
            "ccl_cdi_double,ccl_cdi_single");
  std::vector<std::string> lines;
  while (std::getline(csv, line)) lines.push_back(line);
  ASSERT_EQ(lines.size(), deck.y.size() + distributionangles);
  // A station row: ten fields, every number reading back exactly.
  std::vector<std::string> fields;
  std::istringstream first(lines[0]);
  for (std::string field; std::getline(first, field, ',');) fields.push_back(field);
  ASSERT_EQ(fields.size(), 10u);
  EXPECT_EQ(fields[0], "station");
  EXPECT_EQ(std::stod(fields[1]), c.distributions.stations.y[0]);
  EXPECT_EQ(std::stod(fields[6]), c.distributions.stations.doubleangle[0]);
  // An angle row has no load of the deck: its fourth field is empty.
  const std::string& angle = lines[deck.y.size()];
  EXPECT_TRUE(angle.starts_with("angle,5,1,,0,")) << angle;
}

}  // namespace
}  // namespace vortlincheck
