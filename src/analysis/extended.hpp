// Internal: the library's arithmetic conventions in one place.
//
// Stored reals are floats. Sums, products and quotients within one expression
// are carried in long double (64-bit significand) and rounded to float once,
// at the store.
#pragma once

#include <limits>

#include "base/operand.hpp"

namespace vortlindrag::detail {

using extended = long double;
static_assert(std::numeric_limits<extended>::digits == 64,
              "the arithmetic needs a long double with a 64-bit significand");

// The single-precision constants of the series: the floats nearest pi and pi/2.
inline constexpr float pi = 3.1415927f;
inline constexpr float halfpi = 1.5707964f;

// Every float enters the extended arithmetic through operand(), and a float
// divided through dividedby() (base/operand.hpp, with the rule they follow),
// so that the denormal flag follows the values.
using ::base::dividedby;
using ::base::operand;

// Round an extended-precision value to the float that stores it.
inline float single(extended value) { return static_cast<float>(value); }

inline constexpr float notanumber = std::numeric_limits<float>::quiet_NaN();

}  // namespace vortlindrag::detail
