// The denormal flag of the fit, the drag and the loading functions: raised
// exactly when one of their operations takes a subnormal float, a quiet NaN
// beside it included, save a subnormal divided by zero, which raises
// division by zero alone.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/floatingflags.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlindrag {
namespace {

constexpr float tiny = 1.0e-40f;  // subnormal

struct FlagCase {
  const char* what;
  std::function<void()> work;
  bool denormal;
  bool dividebyzero;
};

void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.what; }

void fit(float y, float load, float span) {
  const std::vector<float> stations{y};
  const std::vector<float> loads{load};
  std::vector<float> coeff(2);
  computefouriercoefficients(stations, loads, span, 1, coeff);
}

class FitFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(FitFlags, DenormalExactlyWhereAnOperationTakesASubnormal) {
  floatingflags::clear();
  GetParam().work();
  const std::uint32_t raised = floatingflags::raised();
  EXPECT_EQ((raised & floatingflags::denormal) != 0, GetParam().denormal);
  EXPECT_EQ((raised & floatingflags::dividebyzero) != 0, GetParam().dividebyzero);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FitFlags,
    ::testing::Values(
        // 1e-40 / (4 * 0): the load is the dividend of a division by zero,
        // and nothing else the fit does takes a subnormal.
        FlagCase{"a subnormal load over a zero span", [] { fit(1.0f, tiny, 0.0f); }, false, true},
        FlagCase{"a subnormal load over an infinite span",
                 [] { fit(1.0f, tiny, std::numeric_limits<float>::infinity()); }, true, false},
        FlagCase{"a zero load over a zero span", [] { fit(1.0f, 0.0f, 0.0f); }, false, true},
        FlagCase{"a subnormal load over a span of ten", [] { fit(1.0f, tiny, 10.0f); }, true,
                 false},
        FlagCase{"a station at a subnormal y", [] { fit(tiny, 1.0f, 10.0f); }, true, false},
        FlagCase{"a subnormal drag over a zero area", [] { (void)dragcoefficient(tiny, 0.0f); },
                 false, true},
        FlagCase{"a subnormal drag over a negative zero area",
                 [] { (void)dragcoefficient(tiny, -0.0f); }, false, true},
        FlagCase{"a subnormal drag over an area of one", [] { (void)dragcoefficient(tiny, 1.0f); },
                 true, false},
        FlagCase{"a subnormal drag over a not-a-number area",
                 [] { (void)dragcoefficient(tiny, std::numeric_limits<float>::quiet_NaN()); },
                 true, false},
        FlagCase{"a drag over a subnormal area", [] { (void)dragcoefficient(1.0f, tiny); }, true,
                 false},
        FlagCase{"a drag of zero over a zero area", [] { (void)dragcoefficient(0.0f, 0.0f); },
                 false, false},
        FlagCase{"an array filled from a subnormal first value",
                 [] {
                   std::vector<float> x(5);
                   fillarray(tiny, 1.0f, x, 1);
                 },
                 true, false},
        FlagCase{"an array filled from zero",
                 [] {
                   std::vector<float> x(5);
                   fillarray(0.0f, 1.0f, x, 1);
                 },
                 false, false}),
    [](const auto& info) {
      std::string name;
      for (const char* c = info.param.what; *c != 0; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      }
      return name;
    });

}  // namespace
}  // namespace vortlindrag
