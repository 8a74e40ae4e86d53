/*
 * Checks how stations are spaced by fillarray and how defineloadingfromfouriercoeff turns
 * coefficients back into stations and loads. The rebuilding walks an angle from 0 at one tip, to
 * the root when the symmetry flag is set and to the other tip when it is clear, with y = span/2
 * cos(angle) and loads of 4 span times the sine series. The last test joins it to
 * computefouriercoefficients in a round trip.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fitrecorder.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlindrag {
namespace {

using testing::fixed;

struct SpacingCase {
  std::int32_t spacing;
  std::vector<std::string> values;  // to seven decimals
};

void PrintTo(const SpacingCase& c, std::ostream* os) { *os << "spacing code " << c.spacing; }

class Spacing : public ::testing::TestWithParam<SpacingCase> {};

TEST_P(Spacing, FiveValuesFromZeroToOne) {
  const SpacingCase& c = GetParam();
  // The -1s lie outside the filled range, so an element left unwritten shows up.
  std::vector<float> x(5, -1.0f);
  fillarray(0.0f, 1.0f, x, c.spacing);
  for (std::size_t i = 0; i < x.size(); ++i)
    EXPECT_EQ(fixed(x[i], 7), c.values[i]) << "i=" << i + 1;
}

// Expected for code 1 and also for codes outside 1 to 4, which fall back to even spacing.
const std::vector<std::string> even{"0.0000000", "0.2500000", "0.5000000", "0.7500000",
                                    "1.0000000"};

// With t = 0, 1/4, .. 1, code 2 gives (1 - cos(pi t))/2, dense at both ends; code 3 gives 1 -
// cos(pi t/2), dense at the start; code 4 gives sin(pi t/2), dense at the end. At t = 1/4 these
// are 0.1464, 0.0761 and 0.3827.
INSTANTIATE_TEST_SUITE_P(
    FillArray, Spacing,
    ::testing::Values(
        SpacingCase{1, even},
        SpacingCase{2, {"0.0000000", "0.1464466", "0.5000000", "0.8535534", "1.0000000"}},
        SpacingCase{3, {"0.0000000", "0.0761205", "0.2928932", "0.6173166", "1.0000000"}},
        SpacingCase{4, {"0.0000000", "0.3826835", "0.7071068", "0.9238795", "1.0000000"}},
        SpacingCase{0, even}, SpacingCase{5, even}, SpacingCase{-2, even}));

TEST(FillArray, FirstGreaterThanLastFillsDescending) {
  std::vector<float> x(3);
  fillarray(2.0f, 1.0f, x, 1);
  EXPECT_EQ(x, (std::vector<float>{2.0f, 1.5f, 1.0f}));
}

// An empty array is left alone, a single element takes the first value, and two elements take both
// ends exactly whatever the spacing code.
TEST(FillArray, ShortArraysTakeOnlyTheEnds) {
  std::vector<float> none;
  fillarray(3.0f, 4.0f, none, 2);
  std::vector<float> one{9.0f};
  fillarray(3.0f, 4.0f, one, 2);
  EXPECT_EQ(one, std::vector<float>{3.0f});
  std::vector<float> two{9.0f, 9.0f};
  fillarray(3.0f, 4.0f, two, 2);
  EXPECT_EQ(two, (std::vector<float>{3.0f, 4.0f}));
}

TEST(RebuiltLoading, FirstStationIsTheTipWithZeroLoad) {
  const std::vector<float> coeff{0.05f, -0.003f, 0.001f};
  for (const std::int32_t symloading : {1, 0}) {
    std::vector<float> y(7), ccl(7);
    defineloadingfromfouriercoeff(coeff, 10.0f, symloading, y, ccl);
    // Exact equality holds because the angle is 0: its cosine is 1 and every sine is 0.
    EXPECT_EQ(y[0], 5.0f);
    EXPECT_EQ(ccl[0], 0.0f);
  }
}

TEST(RebuiltLoading, SymmetricRunsToJustPastThePlaneOfSymmetry) {
  std::vector<float> y(5), ccl(5);
  defineloadingfromfouriercoeff(std::vector<float>{0.05f}, 10.0f, 1, y, ccl);
  // Angles 0, pi/8, pi/4, 3pi/8 and the float just above pi/2.
  const double angles[] = {0.0, 0.3926991, 0.7853982, 1.1780972};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(y[i], 5.0 * std::cos(angles[i]), 1e-6) << "i=" << i + 1;
  EXPECT_LT(y[4], 0.0f);
  // The float nearest pi/2 exceeds it by about 4.37e-8, so the station is about -2.2e-7 and not
  // zero.
  EXPECT_NEAR(y[4], -4.37e-8 * 5.0, 1e-9);
}

TEST(RebuiltLoading, AsymmetricEndsAtTheOtherTip) {
  std::vector<float> y(6), ccl(6);
  defineloadingfromfouriercoeff(std::vector<float>{0.05f, 0.01f}, 10.0f, 0, y, ccl);
  EXPECT_EQ(y[5], -5.0f);
  // The float nearest pi is not pi itself, so its sines are tiny but not zero, while its cosine
  // still rounds to -1 and puts the station exactly at -5.
  EXPECT_NE(ccl[5], 0.0f);
  EXPECT_NEAR(ccl[5], 0.0f, 1e-6f);
}

TEST(RebuiltLoading, SingleSymmetricCoefficientIsElliptic) {
  constexpr float span = 8.0f, c = 0.04f;
  std::vector<float> y(9), ccl(9);
  defineloadingfromfouriercoeff(std::vector<float>{c}, span, 1, y, ccl);
  for (std::size_t i = 0; i < y.size(); ++i) {
    // The scaled load is sin(angle) and the scaled station cos(angle), so their squares add to 1
    // at every station; the load scale is 4 * 8 * 0.04 = 1.28.
    const double load = ccl[i] / (4.0 * span * c), station = y[i] / (span / 2.0);
    EXPECT_NEAR(load * load + station * station, 1.0, 1e-6) << "i=" << i + 1;
  }
}

TEST(RebuiltLoading, NoCoefficientsGiveZeroLoads) {
  std::vector<float> y(4), ccl(4, 7.0f);
  defineloadingfromfouriercoeff({}, 10.0f, 1, y, ccl);
  EXPECT_EQ(ccl, std::vector<float>(4, 0.0f));
}

TEST(RebuiltLoading, ShorterLoadArrayIsRejected) {
  std::vector<float> y(4), ccl(3);
  defineloadingfromfouriercoeff(std::vector<float>{0.05f}, 10.0f, 1, y, ccl);
  // The rejection marks both arrays completely; no station is filled in before the lengths are
  // found to differ.
  for (const float value : y) EXPECT_TRUE(std::isnan(value));
  for (const float value : ccl) EXPECT_TRUE(std::isnan(value));
}

// The station array's length sets how many loads are written.
TEST(RebuiltLoading, LongerLoadArrayKeepsItsExtraElements) {
  std::vector<float> y(3), ccl(5, 7.0f);
  defineloadingfromfouriercoeff(std::vector<float>{0.05f}, 10.0f, 1, y, ccl);
  EXPECT_EQ(ccl[3], 7.0f);
  EXPECT_EQ(ccl[4], 7.0f);
}

// Fit the rebuilt loads (the tip station, where every sine vanishes, left
// out), then rebuild from the fitted coefficients at the same angles.
TEST(RebuiltLoading, FitOfARebuiltLoadingRebuildsTheSameLoads) {
  for (const std::int32_t symloading : {1, 0}) {
    const std::vector<float> coeff{0.05f, -0.004f, 0.0015f};
    constexpr std::size_t npts = 6;
    constexpr float span = 12.0f;
    std::vector<float> y(npts), ccl(npts);
    defineloadingfromfouriercoeff(coeff, span, symloading, y, ccl);

    // Keeping the tip would give the fit an equation of zeros and make it singular.
    const std::span<const float> interiory(y.data() + 1, npts - 1);
    const std::span<const float> interiorccl(ccl.data() + 1, npts - 1);
    // Ten terms for five stations leave the fit a choice, so the fitted coefficients need not be
    // the original three; only the loads are compared.
    std::vector<float> fitted(2 * (npts - 1));
    computefouriercoefficients(interiory, interiorccl, span, symloading, fitted);

    std::vector<float> y2(npts), ccl2(npts);
    defineloadingfromfouriercoeff(fitted, span, symloading, y2, ccl2);
    // Stations depend on the span, the flag and the count, not on the coefficients, so they must
    // agree exactly.
    EXPECT_EQ(y2, y);
    for (std::size_t i = 0; i < npts; ++i) {
      EXPECT_NEAR(ccl2[i], ccl[i], 2e-6f * 4 * span) << "flag " << symloading << " i=" << i + 1;
    }
  }
}

}  // namespace
}  // namespace vortlindrag
