// Internal: the reference's arithmetic on single elements.
//
// The reference elimination and solve are written with these, and the fast
// kernels hand every element they decline to the very same code, so that such
// an element meets the instructions the reference runs (the same rounding,
// the same flags, the same NaN payloads).
#pragma once

#include <cstdint>

#include "analysis/extended.hpp"

namespace vortlindrag::detail {

// One elimination update: x + m*s carried in extended precision, rounded to
// float once. It raises the denormal flag exactly when x, m or s is
// subnormal (operand(), extended.hpp). The operands are taken where they
// are held, so that each is loaded from there.
inline float referencestep(const float& x, const float& m, const float& s) {
  return single(operand(x) + operand(m) * operand(s));
}

// The division of the back substitution, b / d in extended precision
// rounded once; not inlined, so that every substitution runs this one code.
float quotient(float b, float d);

// The column update of the solve: b(i) = b(i) + a(i) t for i < count, each
// in extended precision and rounded to float once; not inlined, so that the
// elements the fast kernels decline run this one code.
void addmultiple(float* b, const float* a, std::int32_t count, float t);

}  // namespace vortlindrag::detail
