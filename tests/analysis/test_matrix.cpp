// The matrix's storage: zeros whether it comes from the system's fresh pages
// (a large page or more) or from ordinary storage, also when a matrix is made
// again in place of one that was filled.
#include "analysis/matrix.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "analysis/largepages.hpp"

namespace vortlindrag {
namespace {

bool allzero(std::span<const float> values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return v == 0.0f; });
}

// Order 5 is ordinary storage, order 800 (2.4 MiB) whole large pages.
TEST(Matrix, IsZerosWhenMadeAndWhenMadeAgainAfterBeingFilled) {
  for (const std::int32_t n : {5, 800}) {
    Matrix a;
    ASSERT_TRUE(a.create(n));
    EXPECT_TRUE(allzero(a.data())) << "order " << n;
    std::fill(a.data().begin(), a.data().end(), 3.5f);
    ASSERT_TRUE(a.create(n));
    EXPECT_TRUE(allzero(a.data())) << "order " << n << " made again";
    ASSERT_TRUE(a.create(n + 1));
    EXPECT_TRUE(allzero(a.data())) << "order " << n + 1 << " made again";
  }
}

// The allocator leaves value-initialised elements as its zeros but makes
// every other element as asked.
TEST(LargePageAllocator, KeepsItsZerosAndConstructsGivenValues) {
  for (const std::size_t count : {std::size_t{100}, largepagebytes / sizeof(float) + 7}) {
    std::vector<float, LargePageAllocator<float>> v(count);
    EXPECT_TRUE(allzero(v)) << count;
    v.push_back(2.5f);
    v.resize(count + 10, -1.0f);
    EXPECT_EQ(v[count], 2.5f);
    EXPECT_EQ(v[count + 9], -1.0f);
    EXPECT_TRUE(allzero(std::span<const float>(v).first(count))) << count;
  }
}

}  // namespace
}  // namespace vortlindrag
