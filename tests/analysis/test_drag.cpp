#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "analysis/repeatedfit.hpp"
#include "fitrecorder.hpp"
#include "vortlin/vortlindrag.hpp"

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
    ::testing::Values(DragCase{1, {0.05f}, 10.0f, 0.0025}, DragCase{0, {0.05f}, 10.0f, 0.0025},
                      DragCase{1, {0.5f, 0.25f}, 4.0f, 0.25 + 3 * 0.0625},
                      DragCase{0, {0.5f, 0.25f}, 4.0f, 0.25 + 2 * 0.0625},
                      DragCase{7, {0.5f, 0.25f}, 4.0f, 0.25 + 3 * 0.0625},
                      DragCase{1, {0.5f, 0.25f, -0.125f}, 2.0f, 0.25 + 3 * 0.0625 + 5 * 0.015625},
                      DragCase{0, {0.5f, 0.25f, -0.125f}, 2.0f, 0.25 + 2 * 0.0625 + 3 * 0.015625}));

// Seven terms of n 2^-28 (n = 3, 5, .. 15), each below half a unit of 1:
// summed in floats they all vanish into the first term, summed in extended
// precision they add 63 2^-28, about two units of 1, which the drag keeps.
TEST(DragFromCoefficients, SumIsCarriedInExtendedPrecision) {
  std::vector<float> coeff{1.0f};
  coeff.resize(8, 0x1p-14f);
  const float drag = dragfromcoefficients(1, coeff, 1.0f);
  const long double pi = 3.1415927f;
  const float extendedsum = static_cast<float>(pi * (1.0L + 63.0L * 0x1p-28L));
  const float floatsum = 3.1415927f;  // pi times 1
  ASSERT_NE(extendedsum, floatsum);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(drag), std::bit_cast<std::uint32_t>(extendedsum));
}

TEST(DragFromCoefficients, NoCoefficientsGiveZero) {
  EXPECT_EQ(dragfromcoefficients(1, {}, 10.0f), 0.0f);
  EXPECT_EQ(dragfromcoefficients(0, {}, 10.0f), 0.0f);
}

TEST(DragFromCoefficients, SignsOfCoefficientsAndSpanDoNotMatter) {
  const std::vector<float> plus{0.0493902f, 0.0006098f, 1e-5f};
  const std::vector<float> minus{-0.0493902f, -0.0006098f, -1e-5f};
  const float reference = dragfromcoefficients(1, plus, 10.0f);
  for (const float drag :
       {dragfromcoefficients(1, minus, 10.0f), dragfromcoefficients(1, plus, -10.0f)}) {
    EXPECT_EQ(0, std::memcmp(&drag, &reference, sizeof drag));
  }
  EXPECT_GT(reference, 0.0f);
}

TEST(DragFromCoefficients, NotANumberPropagates) {
  EXPECT_TRUE(std::isnan(dragfromcoefficients(1, std::vector<float>{NAN}, 10.0f)));
  EXPECT_TRUE(std::isnan(dragfromcoefficients(1, std::vector<float>{0.05f}, NAN)));
}

// The report's CL and CD: an elliptic loading's single coefficient gives
// CL = pi AR coeff(1) and CD = CL^2 / (pi AR), AR = span^2 / sref.
TEST(LiftAndDrag, EllipticCoefficientGivesTheLiftingLineValues) {
  const std::vector<float> coeff{0.05f};
  const LiftAndDrag result = liftanddrag(1, coeff, 10.0f, 20.0f);
  const double cl = std::numbers::pi * 5.0 * 0.05;
  EXPECT_NEAR(result.cl, cl, 1e-7);
  EXPECT_NEAR(result.cd, cl * cl / (std::numbers::pi * 5.0), 1e-8);
}

// span^2 overflows single precision and coeff(1) / sref underflows it: only
// a product carried in extended precision from start to end gives a finite,
// exact-to-rounding CL. The drag's square of 1e-40 likewise.
TEST(LiftAndDrag, TheProductsAreCarriedInExtendedPrecision) {
  const std::vector<float> coeff{1e-40f};
  const double c = coeff[0];
  const double span = 1e30f;
  const LiftAndDrag result = liftanddrag(1, coeff, 1e30f, 1e10f);
  ASSERT_TRUE(std::isfinite(result.cl));
  ASSERT_GT(result.cd, 0.0f);
  EXPECT_NEAR(result.cl / (std::numbers::pi * span * span * c / 1e10), 1.0, 1e-6);
  EXPECT_NEAR(result.cd / (std::numbers::pi * span * span * c * c / 1e10), 1.0, 1e-6);
}

// A float from random bits: a random significand at an exponent in
// [lowest, lowest + range), with a random sign when signed.
float randomfloat(std::mt19937& bits, int lowest, int range, bool withsign) {
  const std::uint32_t word = bits();
  const auto exponent = static_cast<std::uint32_t>(127 + lowest + static_cast<int>(bits() % range));
  const std::uint32_t sign = withsign ? (word & 0x80000000u) : 0u;
  return std::bit_cast<float>(sign | (exponent << 23) | (word & 0x007FFFFFu));
}

// CL = ((span pi) span) coeff(1) / sref carried in extended precision and
// rounded once, over a table of random spans, coefficients and areas. A
// rounding of pi span^2 coeff(1) to a float before the division changes
// the bits of about a quarter of them.
TEST(LiftAndDrag, CLIsRoundedOnceAtTheEnd) {
  std::mt19937 bits(20260128u);
  const long double pi = 3.1415927f;
  int roundedtwicediffers = 0;
  for (int k = 0; k < 4000; ++k) {
    const float span = randomfloat(bits, -2, 12, false);
    const float sref = randomfloat(bits, -4, 20, false);
    const std::vector<float> coeff{randomfloat(bits, -12, 12, true)};
    const long double product = (static_cast<long double>(span) * pi) * span * coeff[0];
    const float expected = static_cast<float>(product / sref);
    const float roundedtwice = static_cast<float>(static_cast<float>(product) / sref);
    if (roundedtwice != expected) ++roundedtwicediffers;
    const float cl = liftanddrag(1, coeff, span, sref).cl;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(cl), std::bit_cast<std::uint32_t>(expected))
        << "span " << span << ", sref " << sref << ", coeff(1) " << coeff[0];
  }
  EXPECT_GT(roundedtwicediffers, 500);  // the table tells the two apart
}

TEST(LiftAndDrag, NoCoefficientsGiveNoLiftAndZeroDrag) {
  const LiftAndDrag result = liftanddrag(1, {}, 10.0f, 20.0f);
  EXPECT_TRUE(std::isnan(result.cl));
  EXPECT_EQ(result.cd, 0.0f);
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

// The arrays a one-call function obtains, asked for without its arithmetic:
// every failure the real call meets, in its order, and none where it meets
// none. 32767 terms and a station: a matrix of 2^32 bytes, one beyond the
// size rule; 2^30 terms: a coefficient array beyond it.
TEST(OneCallArrays, AreTheOnesTheOneCallFunctionObtains) {
  struct Case {
    std::int32_t npts;
    std::int32_t nterms;
    std::vector<ArrayFailure> failures;
  };
  const std::vector<Case> cases{
      {3, 6, {}},
      {0, 4, {}},
      {4, 0, {}},
      {2, -3, {}},
      {1, 32767, {ArrayFailure::sizeoverflow}},
      {1, 100, {}},
      {0, 1 << 30, {ArrayFailure::sizeoverflow}},
  };
  for (const Case& c : cases) {
    const std::vector<float> y(static_cast<std::size_t>(c.npts), 0.25f);
    std::vector<ArrayFailure> real, asked;
    Context ctx;
    ctx.arrayfailure = [&](ArrayFailure failure) { real.push_back(failure); };
    symmetricloadinginduceddrag(y, y, 1.0f, c.nterms, ctx);
    const bool had = detail::obtainonecallarrays(
        c.npts, c.nterms, [&](ArrayFailure failure) { asked.push_back(failure); });
    EXPECT_EQ(asked, real) << c.npts << " stations, " << c.nterms << " terms";
    EXPECT_EQ(asked, c.failures) << c.npts << " stations, " << c.nterms << " terms";
    EXPECT_EQ(had, c.failures.empty());
  }
}

}  // namespace
}  // namespace vortlindrag
