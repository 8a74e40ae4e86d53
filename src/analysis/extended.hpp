// Internal: the library's arithmetic conventions in one place.
//
// Stored reals are floats. Sums, products and quotients within one expression
// are carried in long double (64-bit significand) and rounded to float once,
// at the store.
#pragma once

#include <limits>

namespace vortlindrag::detail {

using extended = long double;
static_assert(std::numeric_limits<extended>::digits == 64,
              "the arithmetic needs a long double with a 64-bit significand");

// The single-precision constants of the series: the floats nearest pi and pi/2.
inline constexpr float pi = 3.1415927f;
inline constexpr float halfpi = 1.5707964f;

// A float as an operand of extended-precision arithmetic: the float loaded
// into an x87 register by an instruction of its own, exactly (a NaN keeps
// its sign and payload; a signalling one is quieted and raises invalid, as
// any arithmetic on it would).
//
// Every arithmetic operation that takes a subnormal float raises the
// denormal flag. The load on its own always does; an instruction that takes
// the float from memory and computes with it does not when it also raises
// invalid or division by zero, or when its other operand is a quiet NaN
// (x87 exception priority: a subnormal divided by zero raises only division
// by zero). Which of the two a compiler picks would then decide the flag;
// every float that enters the extended arithmetic goes through here, so the
// flag follows the values alone. A result that is never used is not loaded
// (the load has no other effect), as a value read and discarded raises
// nothing. The value, and with it every rounding, is what the plain
// conversion gives.
inline extended operand(const float& x) {
#if defined(__x86_64__) || defined(__i386__)
  extended wide;
  asm("flds %1" : "=t"(wide) : "m"(x));
  return wide;
#else
  return x;
#endif
}

// Round an extended-precision value to the float that stores it.
inline float single(extended value) { return static_cast<float>(value); }

inline constexpr float notanumber = std::numeric_limits<float>::quiet_NaN();

}  // namespace vortlindrag::detail
