// Internal: a float as it enters extended-precision arithmetic.
#pragma once

#include "base/platform.hpp"

namespace base {

// The denormal flag, the rule every operation here follows.
//
// On the x87 an arithmetic instruction that takes a subnormal operand raises
// the denormal flag unless an exception ranked above it ends the instruction
// first: an operand that is a NaN (the NaN is the result, invalid too for a
// signalling one), or a finite nonzero value divided by zero (division by
// zero alone, the result an infinity). Nothing else hides it: a subnormal
// times zero or an infinity, zero or an infinity divided by a subnormal, a
// subnormal divided by an infinity, a subnormal plus an infinity all raise
// it, though none of their results depends on the subnormal's significand.
// Loading a subnormal float into a register on its own always raises it.
//
// Whether a compiler loads a float first or lets the operation take it from
// memory would then decide the flag beside a NaN or a zero divisor; the
// arithmetic here fixes it by the values alone:
// - every float enters through operand(), loaded on its own, so a subnormal
//   raises the flag whatever else its operation meets, a NaN included;
// - a float divided (dividedby()) is the one exception: divided by zero, a
//   subnormal raises division by zero alone. The old program's division takes
//   the value it divides from memory: its drag, rounded to a subnormal and
//   divided by a zero area, names division by zero and underflow and not the
//   denormal flag, while over an area of one the same drag names it. Divided
//   by anything else, and as a divisor, a subnormal raises the flag.
// A result that is never used is not loaded (the load has no other effect),
// as a value read and discarded raises nothing. The value, and with it every
// rounding, is what the plain conversion and division give.

// A float as an operand of extended-precision arithmetic: the float loaded
// into an x87 register by an instruction of its own, exactly (a NaN keeps
// its sign and payload; a signalling one is quieted and raises invalid, as
// any arithmetic on it would).
inline long double operand(const float& x) {
#if VORTLIN_X86
  long double wide;
  asm("flds %1" : "=t"(wide) : "m"(x));
  return wide;
#else
  return x;
#endif
}

// x / divisor, x a float: over a zero divisor the division takes x from
// memory, so that a subnormal x raises division by zero alone; otherwise x
// enters through operand(). Either way the quotient, and with it a NaN's
// payload, is the plain division's.
inline long double dividedby(const float& x, long double divisor) {
#if VORTLIN_X86
  if (divisor == 0.0L) {
    long double quotient;
    asm("fdivrs %2" : "=t"(quotient) : "0"(divisor), "m"(x));
    return quotient;
  }
#endif
  return operand(x) / divisor;
}

}  // namespace base
