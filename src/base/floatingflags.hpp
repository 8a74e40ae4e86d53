// The processor's floating-point exception flags, read and set directly.
//
// On x86 the flags live in two places: the x87 status word (extended-
// precision arithmetic) and the SSE control/status register (single and
// double precision). Both use the same low six bits. The standard <fenv.h>
// has no name for the denormal-operand flag, so they are read here; on other
// processors the standard flags stand in (base/platform.hpp's one switch).
#pragma once

#include <cfenv>
#include <cstdint>

#include "base/platform.hpp"

namespace vortlindrag::floatingflags {

inline constexpr std::uint32_t invalid = 0x01;
inline constexpr std::uint32_t denormal = 0x02;
inline constexpr std::uint32_t dividebyzero = 0x04;
inline constexpr std::uint32_t overflow = 0x08;
inline constexpr std::uint32_t underflow = 0x10;
inline constexpr std::uint32_t inexact = 0x20;
inline constexpr std::uint32_t all = 0x3F;

// The flags a run reports, in the order the floating-point note names them:
// the note's word and the short name a caller of the library sees.
struct NamedFlag {
  std::uint32_t flag;
  const char* notename;
  const char* shortname;
};
inline constexpr NamedFlag reported[] = {{invalid, "IEEE_INVALID_FLAG", "invalid"},
                                         {dividebyzero, "IEEE_DIVIDE_BY_ZERO", "divide_by_zero"},
                                         {overflow, "IEEE_OVERFLOW_FLAG", "overflow"},
                                         {underflow, "IEEE_UNDERFLOW_FLAG", "underflow"},
                                         {denormal, "IEEE_DENORMAL", "denormal"}};

// Helper threads: flags are per thread, so a helper starts with the calling
// thread's control settings (rounding, precision, masks) and no flags, and
// what it raises is handed back to the caller, which raises it (see raise).
// Control holds those settings; callercontrol() reads them, enterhelper()
// takes them in a helper.

#if VORTLIN_X86

// The flags raised so far in this thread, x87 and SSE together.
inline std::uint32_t raised() {
  std::uint16_t status = 0;
  std::uint32_t mxcsr = 0;
  asm volatile("fnstsw %0" : "=m"(status));
  asm volatile("stmxcsr %0" : "=m"(mxcsr));
  return (status | mxcsr) & all;
}

// Lower every flag in this thread.
inline void clear() {
  asm volatile("fnclex");
  std::uint32_t mxcsr = 0;
  asm volatile("stmxcsr %0" : "=m"(mxcsr));
  mxcsr &= ~all;
  asm volatile("ldmxcsr %0" : : "m"(mxcsr));
}

// Raise the given flags in this thread, as if an operation had raised them.
inline void raise(std::uint32_t flags) {
  if ((flags & all) == 0) return;
  std::uint32_t mxcsr = 0;
  asm volatile("stmxcsr %0" : "=m"(mxcsr));
  mxcsr |= flags & all;
  asm volatile("ldmxcsr %0" : : "m"(mxcsr));
}

struct Control {
  std::uint32_t mxcsr = 0;
  std::uint16_t x87control = 0;
};

// The calling thread's control settings, its flags left out.
inline Control callercontrol() {
  Control control;
  asm volatile("stmxcsr %0" : "=m"(control.mxcsr));
  asm volatile("fnstcw %0" : "=m"(control.x87control));
  control.mxcsr &= ~all;
  return control;
}

// Take the caller's settings in a helper thread, with every flag lowered.
inline void enterhelper(const Control& control) {
  std::uint32_t mxcsr = control.mxcsr;
  asm volatile("ldmxcsr %0" : : "m"(mxcsr));
  asm volatile("fnclex");
  std::uint16_t x87 = control.x87control;
  asm volatile("fldcw %0" : : "m"(x87));
}

#else  // the portable fallback: the standard flags, without a denormal flag

inline std::uint32_t raised() {
  std::uint32_t flags = 0;
  if (std::fetestexcept(FE_INVALID)) flags |= invalid;
  if (std::fetestexcept(FE_DIVBYZERO)) flags |= dividebyzero;
  if (std::fetestexcept(FE_OVERFLOW)) flags |= overflow;
  if (std::fetestexcept(FE_UNDERFLOW)) flags |= underflow;
  if (std::fetestexcept(FE_INEXACT)) flags |= inexact;
  return flags;
}
inline void clear() { std::feclearexcept(FE_ALL_EXCEPT); }
inline void raise(std::uint32_t flags) {
  if (flags & invalid) std::feraiseexcept(FE_INVALID);
  if (flags & dividebyzero) std::feraiseexcept(FE_DIVBYZERO);
  if (flags & overflow) std::feraiseexcept(FE_OVERFLOW);
  if (flags & underflow) std::feraiseexcept(FE_UNDERFLOW);
  if (flags & inexact) std::feraiseexcept(FE_INEXACT);
}

struct Control {
  std::fenv_t environment{};
};
inline Control callercontrol() {
  Control control;
  std::fegetenv(&control.environment);
  return control;
}
inline void enterhelper(const Control& control) {
  std::fesetenv(&control.environment);
  std::feclearexcept(FE_ALL_EXCEPT);
}

#endif  // VORTLIN_X86

}  // namespace vortlindrag::floatingflags
