#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#include "vortlin/vortlindrag.hpp"
#include "fitrecorder.hpp"

namespace vortlindrag {
namespace {

using testing::FitRecorder;

// pi * span^2 * weighted sum of squares, in double.
float expecteddrag(double span, double weightedsquares) {
  return static_cast<float>(std::numbers::pi * span * span * weightedsquares);
}

struct DragCase {
  std::int32_t symloading;
  std::vector<float> coeff;
  float span;
  double weightedsquares;  // sum of n(j) coeff(j)^2 worked by hand
};

void PrintTo(const DragCase& c, std::ostream* os) {
  *os << "flag " << c.symloading << ", " << c.coeff.size() << " coefficients, span " << c.span;
}

class Drag : public ::testing::TestWithParam<DragCase> {};

TEST_P(Drag, IsPiSpanSquaredTimesTheHarmonicWeightedSquares) {
  const DragCase& c = GetParam();
  EXPECT_FLOAT_EQ(dragfromcoefficients(c.symloading, c.coeff, c.span),
                  expecteddrag(c.span, c.weightedsquares));
}

INSTANTIATE_TEST_SUITE_P(
    DragFromCoefficients, Drag,
    ::testing::Values(DragCase{1, {0.05f}, 10.0f, 0.0025},
                      DragCase{0, {0.05f}, 10.0f, 0.0025},
                      DragCase{1, {0.5f, 0.25f}, 4.0f, 0.25 + 3 * 0.0625},
                      DragCase{0, {0.5f, 0.25f}, 4.0f, 0.25 + 2 * 0.0625},
                      DragCase{7, {0.5f, 0.25f}, 4.0f, 0.25 + 3 * 0.0625},
                      DragCase{1, {0.5f, 0.25f, -0.125f}, 2.0f, 0.25 + 3 * 0.0625 + 5 * 0.015625},
                      DragCase{0, {0.5f, 0.25f, -0.125f}, 2.0f, 0.25 + 2 * 0.0625 + 3 * 0.015625}));

TEST(DragFromCoefficients, NoCoefficientsGiveZero) {
  EXPECT_EQ(dragfromcoefficients(1, {}, 10.0f), 0.0f);
  EXPECT_EQ(dragfromcoefficients(0, {}, 10.0f), 0.0f);
}

TEST(DragFromCoefficients, SignsOfCoefficientsAndSpanDoNotMatter) {
  const std::vector<float> plus{0.0493902f, 0.0006098f, 1e-5f};
  const std::vector<float> minus{-0.0493902f, -0.0006098f, -1e-5f};
  const float reference = dragfromcoefficients(1, plus, 10.0f);
  for (const float drag : {dragfromcoefficients(1, minus, 10.0f), dragfromcoefficients(1, plus, -10.0f)}) {
    EXPECT_EQ(0, std::memcmp(&drag, &reference, sizeof drag));
  }
  EXPECT_GT(reference, 0.0f);
}

TEST(DragFromCoefficients, NotANumberPropagates) {
  EXPECT_TRUE(std::isnan(dragfromcoefficients(1, std::vector<float>{NAN}, 10.0f)));
  EXPECT_TRUE(std::isnan(dragfromcoefficients(1, std::vector<float>{0.05f}, NAN)));
}

TEST(OneCallDrag, NoTermsFitNothingAndGiveZero) {
  const std::vector<float> y{0.0f, 2.0f};
  const std::vector<float> ccl{2.0f, 1.8f};
  for (const std::int32_t nterms : {0, -3}) {
    FitRecorder recorder;
    EXPECT_EQ(symmetricloadinginduceddrag(y, ccl, 10.0f, nterms, recorder.context()), 0.0f);
    EXPECT_EQ(asymmetricloadinginduceddrag(y, ccl, 10.0f, nterms, recorder.context()), 0.0f);
    EXPECT_EQ(recorder.conditions, (std::vector<float>{1.0E32f, 1.0E32f}));
  }
}

TEST(OneCallDrag, EllipticLoadingGivesTheEllipticDrag) {
  // ccl = 2 sqrt(1 - (y/5)^2): coeff(1) = 0.05, drag = pi 100 0.0025.
  std::vector<float> y, ccl;
  for (const float station : {-4.5f, -3.0f, -1.0f, 0.5f, 2.0f, 3.5f, 4.0f}) {
    y.push_back(station);
    ccl.push_back(static_cast<float>(2.0 * std::sqrt(1.0 - (station / 5.0) * (station / 5.0))));
  }
  const float elliptic = expecteddrag(10.0, 0.0025);
  EXPECT_NEAR(asymmetricloadinginduceddrag(y, ccl, 10.0f, 14), elliptic, 1e-4f);
}

}  // namespace
}  // namespace vortlindrag
