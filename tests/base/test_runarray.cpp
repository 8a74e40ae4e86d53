// The rule for arrays sized at run time at its edge: the largest array whose
// size in bytes fits in 32 bits is asked of the allocator, one element more
// is a size overflow and asks nothing.
#include "base/runarray.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace vortlindrag {
namespace {

// An allocator that has no memory: it keeps the count it was asked for.
std::size_t asked = 0;

template <class T>
struct NoMemory {
  using value_type = T;
  NoMemory() = default;
  template <class U>
  explicit NoMemory(const NoMemory<U>&) {}
  T* allocate(std::size_t count) {
    asked = count;
    throw std::bad_alloc();
  }
  void deallocate(T*, std::size_t) {}
  bool operator==(const NoMemory&) const = default;
};

struct Element12 {
  char bytes[12];
};

struct SizeCase {
  const char* name;
  std::int64_t count;
  std::size_t elementsize;
  bool fits;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class ArraySize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ArraySize, FitsExactlyUpTo32BitsOfBytes) {
  EXPECT_EQ(arraysizefits(GetParam().count, GetParam().elementsize), GetParam().fits);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, ArraySize,
    ::testing::Values(SizeCase{"bytes_largest", 0xFFFFFFFFll, 1, true},
                      SizeCase{"bytes_one_more", 0x100000000ll, 1, false},
                      SizeCase{"floats_largest", 0x3FFFFFFFll, 4, true},
                      SizeCase{"floats_one_more", 0x40000000ll, 4, false},
                      SizeCase{"doubles_largest", 0x1FFFFFFFll, 8, true},
                      SizeCase{"doubles_one_more", 0x20000000ll, 8, false},
                      // 12 x 357913941 = 4294967292, four bytes short of 2^32.
                      SizeCase{"twelves_largest", 357913941, 12, true},
                      SizeCase{"twelves_one_more", 357913942, 12, false},
                      SizeCase{"none", 0, 4, true}, SizeCase{"negative", -5, 4, true}),
    [](const auto& info) { return std::string(info.param.name); });

// 1073741823 floats (4294967292 bytes) are asked of the allocator, whose
// failure is memory that cannot be had; 1073741824 are a size overflow.
template <class Obtain>
void expectedge(const Obtain& obtain) {
  std::vector<ArrayFailure> told;
  const ArrayFailureHandler handler = [&told](ArrayFailure failure) { told.push_back(failure); };
  asked = 0;
  EXPECT_FALSE(obtain(0x3FFFFFFFll, handler));
  EXPECT_EQ(asked, 0x3FFFFFFFu);
  EXPECT_EQ(told, std::vector<ArrayFailure>{ArrayFailure::outofmemory});
  told.clear();
  asked = 0;
  EXPECT_FALSE(obtain(0x40000000ll, handler));
  EXPECT_EQ(asked, 0u) << "a size overflow asks the allocator nothing";
  EXPECT_EQ(told, std::vector<ArrayFailure>{ArrayFailure::sizeoverflow});
}

TEST(MakeArray, AsksForTheLargestArrayThatFitsAndRefusesOneMore) {
  expectedge([](std::int64_t count, const ArrayFailureHandler& handler) {
    std::vector<float, NoMemory<float>> array;
    const bool had = makearray(array, count, handler);
    EXPECT_TRUE(array.empty());
    return had;
  });
  std::vector<Element12, NoMemory<Element12>> twelves;
  asked = 0;
  EXPECT_FALSE(makearray(twelves, 357913941, nullptr));
  EXPECT_EQ(asked, 357913941u);
}

TEST(UntouchedArray, AsksForTheLargestArrayThatFitsAndRefusesOneMore) {
  expectedge([](std::int64_t count, const ArrayFailureHandler& handler) {
    UntouchedArray<float, NoMemory<float>> array;
    return array.obtain(count, handler);
  });
}

}  // namespace
}  // namespace vortlindrag
