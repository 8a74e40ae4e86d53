// The input summary's aspect ratio and the floating-point flags of its
// division: a subnormal span or area raises the denormal flag whatever else
// the division meets, a not-a-number span beside a subnormal area included.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "base/floatingflags.hpp"
#include "report/inputsummary.hpp"

namespace programprocedures {
namespace {

namespace flags = vortlindrag::floatingflags;

constexpr float tiny = 1.0e-40f;  // subnormal
// A quiet NaN passes through arithmetic without raising the invalid flag, which is why the row
// with a NaN span over an ordinary area expects no flags.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

struct AspectCase {
  // Also used as the name of the generated test, so it may hold no blanks or punctuation.
  const char* name;
  float span;
  float sref;
  std::uint32_t raised;  // of invalid, denormal, division by zero
};

void PrintTo(const AspectCase& c, std::ostream* os) { *os << c.name; }

class AspectRatio : public ::testing::TestWithParam<AspectCase> {};

TEST_P(AspectRatio, RaisesTheDenormalFlagByTheValuesAlone) {
  vortlin::DeckRecord deck;
  deck.span = GetParam().span;
  deck.sref = GetParam().sref;
  // The flags are sticky: they must be cleared just before the call and read just after it, ahead
  // of the division below that works out the expected value and can raise flags of its own.
  flags::clear();
  const float ar = aspectratio(deck);
  const std::uint32_t raised =
      flags::raised() & (flags::invalid | flags::denormal | flags::dividebyzero);
  flags::clear();
  EXPECT_EQ(raised, GetParam().raised);
  // Worked in double so that the square of a small span keeps its precision: 1.0e-20 squared is
  // about 1.0e-40, subnormal as a float but normal as a double, and over the tiny area it gives
  // about 1.
  const double expected = static_cast<double>(deck.span) * deck.span / deck.sref;
  // A NaN compares unequal even to itself, so it needs a check of its own; infinities, as from a
  // zero area, compare equal as usual.
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(ar));
  } else {
    EXPECT_EQ(ar, static_cast<float>(expected));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AspectRatio,
    ::testing::Values(AspectCase{"plain", 10.0f, 20.0f, 0},
                      AspectCase{"subnormalarea", 1.0e-20f, tiny, flags::denormal},
                      AspectCase{"zerospanoverasubnormalarea", 0.0f, tiny, flags::denormal},
                      AspectCase{"notanumberspanoverasubnormalarea", nan, tiny, flags::denormal},
                      AspectCase{"infinitespanoverasubnormalarea", inf, tiny, flags::denormal},
                      AspectCase{"notanumberspan", nan, 20.0f, 0},
                      AspectCase{"zeroarea", 10.0f, 0.0f, flags::dividebyzero},
                      AspectCase{"subnormalspanoverazeroarea", tiny, 0.0f,
                                 flags::denormal | flags::dividebyzero},
                      AspectCase{"zerooverzero", 0.0f, 0.0f, flags::invalid}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace programprocedures
