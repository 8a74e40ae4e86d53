/*
 * Checks computefouriercoefficients on small fits whose answers are known beforehand: exact
 * interpolation, empty input, singular systems, rejected input and equality across kernels. A test
 * passes stations, loads, a span, the symmetry flag and a coefficient buffer whose size sets the
 * number of terms, then inspects what the fit wrote there. Where the condition matters, a fresh
 * FitRecorder supplies the Context and collects the reported values, so a test can also require
 * exactly one report per fit. Results are compared bit for bit where rounding itself is under
 * test, and within a tolerance elsewhere.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "fitrecorder.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlindrag {
namespace {

using testing::FitRecorder;

// The elliptic loading c0 * sqrt(1 - (2y/span)^2).
std::vector<float> ellipticloads(const std::vector<float>& y, double c0, double span) {
  std::vector<float> ccl;
  for (const float station : y) {
    // Computed in double and rounded once at the end, so the loads carry little error of their
    // own. A station past the tip would make the root's argument negative and the load not a
    // number.
    const double eta = 2.0 * station / span;
    ccl.push_back(static_cast<float>(c0 * std::sqrt(1.0 - eta * eta)));
  }
  return ccl;
}

// Unlike ==, this tells 0 from -0 and lets a NaN equal an identical NaN.
bool samebits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(FourierFit, EllipticLoadingInterpolatedGivesOnlyTheFirstCoefficient) {
  const std::vector<float> y{0.0f, 1.0f, 2.0f, 3.0f, 4.0f};
  const std::vector<float> ccl = ellipticloads(y, 2.0, 10.0);
  std::vector<float> coeff(y.size());
  FitRecorder recorder;
  computefouriercoefficients(y, ccl, 10.0f, 1, coeff, recorder.context());
  // With cos(theta) = 2y/span the loading is 2 sin(theta), and dividing by 4 span gives 2 / 40 =
  // 0.05.
  EXPECT_NEAR(coeff[0], 0.05f, 1e-6f);
  for (std::size_t j = 1; j < coeff.size(); ++j)
    EXPECT_NEAR(coeff[j], 0.0f, 1e-6f) << "j=" << j + 1;
  ASSERT_EQ(recorder.conditions.size(), 1u);
  EXPECT_TRUE(std::isfinite(recorder.conditions[0]));
}

// One station at the root: sin(theta) is 1, so the coefficient is the load
// over 4 span itself. 4 span overflows a float here; the load must not.
TEST(FourierFit, FourTimesAHugeSpanIsNotRoundedToAFloat) {
  const float span = 3e38f;
  const std::vector<float> y{0.0f};
  const std::vector<float> ccl{1.0f};
  std::vector<float> coeff(1);
  FitRecorder recorder;
  computefouriercoefficients(y, ccl, span, 1, coeff, recorder.context());
  const float expected = static_cast<float>(1.0L / (4.0L * static_cast<long double>(span)));
  // 1 / 1.2e39 is about 8.3e-40, a subnormal. Were it flushed to zero here, a fit that overflowed
  // to infinity and returned 0 would pass unnoticed.
  ASSERT_NE(expected, 0.0f);
  EXPECT_TRUE(samebits(coeff[0], expected)) << coeff[0];
}

TEST(FourierFit, PairsOfStationsWithTheFlagClearGiveZeroEvenHarmonics) {
  const std::vector<float> y{-4.0f, -2.5f, -1.0f, 1.0f, 2.5f, 4.0f};
  const std::vector<float> ccl = ellipticloads(y, 2.0, 10.0);
  std::vector<float> coeff(2 * y.size());
  computefouriercoefficients(y, ccl, 10.0f, 0, coeff);
  EXPECT_NEAR(coeff[0], 0.05f, 1e-5f);
  // With the flag clear, coeff[j - 1] belongs to harmonic j. Even harmonics are antisymmetric
  // about the root, so mirrored stations with equal loads leave them nothing to fit.
  for (std::size_t j = 2; j <= coeff.size(); j += 2) {
    EXPECT_NEAR(coeff[j - 1], 0.0f, 1e-7f) << "harmonic " << j;
  }
}

TEST(FourierFit, NoStationsGiveZeroCoefficientsAndUnitCondition) {
  // Filled with 9 so that the zeros must come from the fit.
  std::vector<float> coeff(4, 9.0f);
  FitRecorder recorder;
  computefouriercoefficients({}, {}, 10.0f, 1, coeff, recorder.context());
  EXPECT_EQ(coeff, std::vector<float>(4, 0.0f));
  ASSERT_EQ(recorder.conditions.size(), 1u);
  // The diagonal still holds n^4 weights from 1 to 2401 for harmonics 1, 3, 5 and 7, so the
  // expected condition of 1 is not their plain ratio.
  EXPECT_NEAR(recorder.conditions[0], 1.0f, 4.0f * std::numeric_limits<float>::epsilon());
}

// Without terms only the zero block of the stations is left, which is singular.
TEST(FourierFit, NoTermsGiveTheSingularCondition) {
  const std::vector<float> y{0.0f, 2.0f};
  const std::vector<float> ccl{2.0f, 1.5f};
  FitRecorder recorder;
  computefouriercoefficients(y, ccl, 10.0f, 1, {}, recorder.context());
  EXPECT_EQ(recorder.conditions, std::vector<float>{1.0E32f});
}

TEST(FourierFit, NothingToFitStillReportsOneCondition) {
  FitRecorder recorder;
  computefouriercoefficients({}, {}, 10.0f, 0, {}, recorder.context());
  EXPECT_EQ(recorder.conditions, std::vector<float>{1.0E32f});
}

struct SingularCase {
  const char* name;
  std::vector<float> y, ccl;
  std::size_t nterms;
};

void PrintTo(const SingularCase& c, std::ostream* os) { *os << c.name; }

class SingularFit : public ::testing::TestWithParam<SingularCase> {};

TEST_P(SingularFit, ReportsExactlyTheSingularCondition) {
  const SingularCase& c = GetParam();
  std::vector<float> coeff(c.nterms);
  FitRecorder recorder;
  computefouriercoefficients(c.y, c.ccl, 10.0f, 1, coeff, recorder.context());
  ASSERT_EQ(recorder.conditions.size(), 1u);
  EXPECT_TRUE(samebits(recorder.conditions[0], 1.0E32f));
}

// Each case makes station rows dependent: y = 5 is the tip of span 10, where theta and every sine
// are 0; a repeated station repeats its row; three rows with entries in only two term columns
// cannot be independent.
INSTANTIATE_TEST_SUITE_P(
    FourierFit, SingularFit,
    ::testing::Values(SingularCase{"stationattip", {0.0f, 5.0f}, {2.0f, 0.0f}, 4},
                      SingularCase{"samestationtwice", {1.0f, 3.0f, 1.0f}, {1.9f, 1.6f, 1.9f}, 6},
                      SingularCase{
                          "fewertermsthanstations", {0.0f, 1.0f, 2.0f}, {2.0f, 1.9f, 1.8f}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FourierFit, AnyNonzeroFlagBehavesAsSet) {
  const std::vector<float> y{0.0f, 1.5f, 3.5f};
  const std::vector<float> ccl{1.0f, 0.9f, 0.6f};
  std::vector<float> one(6), seven(6);
  FitRecorder a, b;
  computefouriercoefficients(y, ccl, 9.0f, 1, one, a.context());
  computefouriercoefficients(y, ccl, 9.0f, -7, seven, b.context());
  EXPECT_EQ(0, std::memcmp(one.data(), seven.data(), one.size() * sizeof(float)));
  EXPECT_TRUE(samebits(a.conditions.at(0), b.conditions.at(0)));
}

// 2 * 6 / 10 = 1.2 has no arc cosine, and that one station spoils every coefficient.
TEST(FourierFit, StationBeyondTheTipGivesNotANumber) {
  const std::vector<float> y{0.0f, 6.0f};
  const std::vector<float> ccl{2.0f, 1.0f};
  std::vector<float> coeff(4);
  computefouriercoefficients(y, ccl, 10.0f, 1, coeff);
  for (const float c : coeff) EXPECT_TRUE(std::isnan(c));
}

TEST(FourierFit, FewerLoadsThanStationsIsRejected) {
  const std::vector<float> y{0.0f, 1.0f, 2.0f};
  const std::vector<float> ccl{2.0f, 1.9f};
  std::vector<float> coeff(6);
  FitRecorder recorder;
  computefouriercoefficients(y, ccl, 10.0f, 1, coeff, recorder.context());
  for (const float c : coeff) EXPECT_TRUE(std::isnan(c));
  ASSERT_EQ(recorder.conditions.size(), 1u);
  EXPECT_TRUE(std::isnan(recorder.conditions[0]));
}

// Shared by the whole file because keepfailure has no other place to store to, so a test must
// clear it before use.
std::vector<ArrayFailure> failures;
void keepfailure(ArrayFailure failure) { failures.push_back(failure); }

TEST(FourierFit, MatrixTooLargeForTheSizeRuleIsReportedAndGivesNotANumber) {
  failures.clear();
  // With no stations the order is the number of terms alone.
  std::vector<float> coeff(40000);  // 4 * 40000^2 bytes exceed 32 bits
  FitRecorder recorder;
  Context ctx = recorder.context();
  ctx.arrayfailure = keepfailure;
  computefouriercoefficients({}, {}, 10.0f, 1, coeff, ctx);
  EXPECT_EQ(failures, std::vector<ArrayFailure>{ArrayFailure::sizeoverflow});
  EXPECT_TRUE(std::isnan(coeff.front()));
  EXPECT_TRUE(std::isnan(coeff.back()));
  ASSERT_EQ(recorder.conditions.size(), 1u);
  EXPECT_TRUE(std::isnan(recorder.conditions[0]));
}

TEST(FourierFit, WorksWithoutAConditionSink) {
  const std::vector<float> y{0.0f};
  const std::vector<float> ccl{2.0f};
  std::vector<float> coeff(2);
  computefouriercoefficients(y, ccl, 10.0f, 1, coeff);
  // Harmonics 1 and 3 have sines 1 and -1 at the root, and the n^4 weights 1 and 81 split the load
  // 2 / 40 between them: 0.05 * 81 / 82 = 0.0493902.
  EXPECT_EQ(testing::fixed(coeff[0], 7), "0.0493902");
}

TEST(FourierFit, FastKernelGivesTheSameBits) {
  const std::vector<float> y{0.0f, 1.0f, 2.0f, 3.0f, 4.0f};
  const std::vector<float> ccl = ellipticloads(y, 2.0, 10.0);
  std::vector<float> reference(10);
  FitRecorder a;
  Context ctxa = a.context();
  ctxa.kernel = Kernel::reference;
  computefouriercoefficients(y, ccl, 10.0f, 1, reference, ctxa);
  // A set the processor lacks falls back to a lower one, so the loop can run on any machine.
  for (const Kernel kernel : {Kernel::portable, Kernel::avx2, Kernel::avx512, Kernel::automatic}) {
    std::vector<float> fast(10);
    FitRecorder b;
    Context ctxb = b.context();
    ctxb.kernel = kernel;
    computefouriercoefficients(y, ccl, 10.0f, 1, fast, ctxb);
    EXPECT_EQ(0, std::memcmp(reference.data(), fast.data(), reference.size() * sizeof(float)));
    EXPECT_TRUE(samebits(a.conditions.at(0), b.conditions.at(0)));
  }
}

}  // namespace
}  // namespace vortlindrag
