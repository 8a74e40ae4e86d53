// The fit's work spread over threads: every thread count gives the bits and
// flags of one thread.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/fourierfit.hpp"
#include "analysis/matrix.hpp"
#include "bitexact.hpp"
#include "bordered.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlindrag::detail {
namespace {

using testing::bitsof;
using testing::fastkernels;
using testing::flagsof;
using testing::nameof;
using testing::Outcome;

TEST(BorderedMatrix, AnyNumberOfThreadsGivesTheMatrixOfOneThread) {
  constexpr float span = 10.0f;
  // The pairs range from a matrix of order 3 to one of order 900. More stations than terms, as in
  // 257 and 100, is no obstacle here, because the matrix is only built and never solved.
  for (const auto& [stations, terms] :
       std::vector<std::pair<int, int>>{{1, 2}, {10, 20}, {70, 140}, {257, 100}, {300, 600}}) {
    const std::int32_t npts = stations;
    const std::int32_t nterms = terms;
    const bool symmetric = npts % 2 == 0;
    const std::vector<float> y = testing::cosinestations(npts, span, symmetric);
    // The quotient and each product are worked in extended precision and rounded once to float
    // before the arc cosine.
    const float q = static_cast<float>(2.0L / span);
    std::vector<float> theta;
    for (const float station : y)
      theta.push_back(std::acos(static_cast<float>(static_cast<long double>(station) * q)));
    const auto outcomeof = [&](std::int32_t threads) {
      Matrix a;
      a.create(npts + nterms);
      Outcome outcome;
      // Only the building runs inside flagsof, so flags raised while creating the matrix are not
      // counted.
      outcome.flags =
          flagsof([&] { borderedmatrix(theta, nterms, symmetric ? 1 : 0, threads, a); });
      outcome.bits = bitsof(a.data());
      return outcome;
    };
    const Outcome one = outcomeof(1);
    for (const std::int32_t threads : {3, 8}) {
      EXPECT_SAMEOUTCOME(
          one, outcomeof(threads),
          std::to_string(npts) + " stations, " + std::to_string(threads) + " threads");
    }
  }
}

// Order 600, above the order where the fit takes threads: every kernel and
// thread count against the fit on one thread.
TEST(FourierFit, AnyNumberOfThreadsGivesTheFitOfOneThread) {
  // 200 stations and 400 coefficients make the order 600.
  const std::vector<float> y = testing::cosinestations(200, 10.0f, false);
  std::vector<float> ccl(y.size());
  // 0.04 y^2 is (2y/10)^2, the elliptic part. The added 0.1 y is odd in y, so the loading is not
  // symmetric and needs the even harmonics that the clear flag allows.
  for (std::size_t i = 0; i < y.size(); ++i)
    ccl[i] = std::sqrt(1.0f - 0.04f * y[i] * y[i]) + 0.1f * y[i];
  const auto outcomeof = [&](Kernel kernel, std::int32_t threads) {
    std::vector<float> coeff(400);
    float cond = 0.0f;
    Context ctx;
    ctx.kernel = kernel;
    ctx.threads = threads;
    ctx.conditionrecord = [&cond](float c) { cond = c; };
    Outcome outcome;
    outcome.flags = flagsof([&] { computefouriercoefficients(y, ccl, 10.0f, 0, coeff, ctx); });
    outcome.bits = bitsof(coeff);
    // The condition's bits join the coefficients', so a single comparison covers both.
    outcome.bits.push_back(std::bit_cast<std::uint32_t>(cond));
    return outcome;
  };
  for (const Kernel kernel : fastkernels()) {
    // The baseline is taken anew for each kernel: threads are compared within a kernel, not across
    // kernels.
    const Outcome one = outcomeof(kernel, 1);
    for (const std::int32_t threads : {3, 8}) {
      EXPECT_SAMEOUTCOME(one, outcomeof(kernel, threads),
                         nameof(kernel) + ", " + std::to_string(threads) + " threads");
    }
  }
}

}  // namespace
}  // namespace vortlindrag::detail
