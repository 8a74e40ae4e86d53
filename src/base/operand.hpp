// Internal: a float as it enters extended-precision arithmetic.
#pragma once

#include "base/platform.hpp"

namespace base {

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
inline long double operand(const float& x) {
#if VORTLIN_X86
  long double wide;
  asm("flds %1" : "=t"(wide) : "m"(x));
  return wide;
#else
  return x;
#endif
}

}  // namespace base
