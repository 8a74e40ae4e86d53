// The edges of the fast elimination's exactness window: a step whose
// products m*s have exponent fields adding to just inside or just outside
// the range the kernels take, with updates that cancel into the subnormal
// range or grow towards overflow. Whatever side of the edge a step falls
// on, the factors, the pivots and the flags are the reference's.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "analysis/fast/exactness.hpp"
#include "analysis/fast/lufast.hpp"
#include "analysis/lu.hpp"
#include "base/floatingflags.hpp"
#include "bitexact.hpp"

namespace vortlindrag::detail {
namespace {

namespace flags = floatingflags;
using testing::bitsof;
using testing::copyof;
using testing::fastkernels;
using testing::kernelsof;
using testing::nameof;

// Every flag the floating-point note names; inexact is not compared.
constexpr unsigned compared =
    flags::invalid | flags::denormal | flags::dividebyzero | flags::overflow | flags::underflow;

struct Outcome {
  std::vector<std::uint32_t> bits;
  std::vector<std::int32_t> ipvt;
  unsigned flags = 0;
};

template <class Eliminate>
Outcome eliminated(const Matrix& original, Eliminate eliminate) {
  Matrix a = copyof(original);
  Outcome outcome;
  outcome.ipvt.resize(static_cast<std::size_t>(a.order()));
  flags::clear();
  eliminate(a, std::span<std::int32_t>(outcome.ipvt));
  outcome.flags = flags::raised() & compared;
  outcome.bits = bitsof(a);
  return outcome;
}

Outcome referenceof(const Matrix& a) {
  return eliminated(a, [](Matrix& m, std::span<std::int32_t> p) { eliminate(m, p); });
}

// A float of exponent field e (1..254) whose significand is 1 + k 2^-23.
float withfield(std::int32_t e, std::uint32_t k, bool negative) {
  const std::uint32_t bits =
      (negative ? 0x80000000u : 0u) | (static_cast<std::uint32_t>(e) << 23) | (k & 0x7fffffu);
  return std::bit_cast<float>(bits);
}

// Step 1 has the pivot -2, so that its multipliers are the column's entries
// halved, exactly: their exponent field is 126 and the pivot row's is
// sum - 126 (at most 254). Significands of 1 + k 2^-23 with k below 4 make
// the low part of each product m*s a small multiple of 2^(sum - 301).
// Below 380 every other entry is minus the float nearest m*s, or a unit
// away, so that the update leaves only the low bits of the product: for
// sums below 174 they reach into the subnormal range. From 380 the entries
// are near the largest float, of the product's sign: the update overflows.
Matrix edgematrix(std::int32_t n, std::int32_t sum, std::mt19937& random) {
  std::uniform_int_distribution<std::uint32_t> lowbits(0, 3);
  std::uniform_int_distribution<std::uint32_t> highsignificand(0x600000u, 0x7fffffu);
  std::uniform_int_distribution<int> offset(-1, 2);
  std::bernoulli_distribution negative(0.5);
  Matrix a;
  a.create(n);
  a(1, 1) = -2.0f;
  for (std::int32_t i = 2; i <= n; ++i) a(i, 1) = withfield(127, lowbits(random), negative(random));
  for (std::int32_t j = 2; j <= n; ++j)
    a(1, j) = withfield(sum - 126, lowbits(random), negative(random));
  for (std::int32_t j = 2; j <= n; ++j) {
    for (std::int32_t i = 2; i <= n; ++i) {
      const long double product = static_cast<long double>(a(i, 1) * 0.5f) * a(1, j);
      if (sum >= 380) {
        a(i, j) = withfield(254, highsignificand(random), product < 0);
        continue;
      }
      const float nearest = -static_cast<float>(product);
      const int k = offset(random);
      a(i, j) = k <= 0 ? nearest : std::nextafter(nearest, k == 1 ? INFINITY : -INFINITY);
    }
  }
  return a;
}

struct EdgeCase {
  std::int32_t sum;  // the exponent fields of m and s added
  std::int32_t order;
};

void PrintTo(const EdgeCase& c, std::ostream* os) {
  *os << "fields adding to " << c.sum << ", order " << c.order;
}

class ExactnessWindow : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(ExactnessWindow, EitherSideOfTheEdgeGivesTheReferenceBitsAndFlags) {
  std::mt19937 random(static_cast<std::uint32_t>(GetParam().sum * 131 + GetParam().order));
  for (int trial = 0; trial < 4; ++trial) {
    const Matrix a = edgematrix(GetParam().order, GetParam().sum, random);
    const Outcome reference = referenceof(a);
    for (const Kernel kernel : fastkernels()) {
      const Outcome fast = eliminated(a, [&](Matrix& m, std::span<std::int32_t> p) {
        eliminatefast(m, p, kernelsof(kernel), 1);
      });
      const std::string how = nameof(kernel) + ", trial " + std::to_string(trial);
      ASSERT_EQ(reference.ipvt, fast.ipvt) << how;
      ASSERT_TRUE(reference.bits == fast.bits) << how;
      EXPECT_EQ(reference.flags, fast.flags) << how;
    }
  }
}

// The edges the kernels take, and the sums around them; 150 and below reach
// the subnormals with inexact results (underflow); 380 overflows.
static_assert(leastproductexponents == 174 && greatestproductexponents == 371);
INSTANTIATE_TEST_SUITE_P(Edges, ExactnessWindow,
                         ::testing::Values(EdgeCase{140, 80}, EdgeCase{150, 80}, EdgeCase{172, 80},
                                           EdgeCase{173, 80}, EdgeCase{174, 80}, EdgeCase{175, 80},
                                           EdgeCase{173, 16}, EdgeCase{174, 16}, EdgeCase{370, 80},
                                           EdgeCase{371, 80}, EdgeCase{372, 80}, EdgeCase{373, 80},
                                           EdgeCase{379, 80}, EdgeCase{380, 80},
                                           EdgeCase{380, 16}));

// The cases do reach what they are meant to: below the window the first
// update leaves subnormal values, above it the elimination overflows.
TEST(ExactnessWindowCases, ReachTheSubnormalsAndTheOverflow) {
  std::mt19937 random(1);
  const Matrix low = edgematrix(16, 173, random);
  const Outcome lowout = referenceof(low);
  bool subnormal = false;
  for (const std::uint32_t b : lowout.bits) {
    subnormal = subnormal || ((b & 0x7f800000u) == 0 && (b & 0x7fffffu) != 0);
  }
  EXPECT_TRUE(subnormal);
  const Matrix high = edgematrix(16, 380, random);
  const Outcome highout = referenceof(high);
  EXPECT_NE(highout.flags & flags::overflow, 0u);
}

}  // namespace
}  // namespace vortlindrag::detail
