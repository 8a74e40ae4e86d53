// The signalling-NaN guard: it finds one wherever it lies, in any element
// of any part of 64 columns, and nothing else sets it off.
#include "analysis/fast/nanguard.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "analysis/helperthreads.hpp"
#include "analysis/matrix.hpp"

namespace vortlindrag::detail {
namespace {

// Order 70: one part of 64 columns and one of 6.
TEST(SignallingNanGuard, FindsOneInEveryElementOfEveryPart) {
  constexpr std::int32_t n = 70;
  for (const std::int32_t threads : {1, 3}) {
    HelperTeam team(threads);
    Matrix a;
    ASSERT_TRUE(a.create(n));
    for (float& x : a.data()) x = 0.5f;
    ASSERT_FALSE(holdssignallingnan(a, team));
    std::int64_t missed = 0;
    for (float& x : a.data()) {
      x = std::bit_cast<float>(0x7F800001u);  // the smallest signalling payload
      if (!holdssignallingnan(a, team)) ++missed;
      x = 0.5f;
    }
    EXPECT_EQ(missed, 0) << threads << " threads";
  }
}

TEST(SignallingNanGuard, QuietNansAndInfinitiesAreNoSignallingNan) {
  HelperTeam team(1);
  Matrix a;
  ASSERT_TRUE(a.create(3));
  for (const std::uint32_t bits : {0x7FC00000u, 0xFFC00001u, 0x7F800000u, 0xFF800000u}) {
    a(2, 3) = std::bit_cast<float>(bits);
    EXPECT_FALSE(holdssignallingnan(a, team)) << std::hex << bits;
  }
  a(3, 3) = std::bit_cast<float>(0xFFBFFFFFu);  // the largest signalling payload, negative
  EXPECT_TRUE(holdssignallingnan(a, team));
}

}  // namespace
}  // namespace vortlindrag::detail
