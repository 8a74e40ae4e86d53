// The solve's column update in portable C++ (see columnupdate.hpp for why
// the shortcuts are exact).
#include "analysis/fast/kernels/columnupdate.hpp"

#include <bit>

#include "analysis/referencesteps.hpp"

namespace vortlindrag::detail::kernels {

namespace {

bool zeroornormal(std::uint32_t bits) {
  const std::int32_t field = exponentfield(bits);
  return (bits & magnitudemask) == 0 || normalfinite(field);
}

bool quietnan(std::uint32_t bits) { return (bits & magnitudemask) >= quietnanleast; }

bool productexact(std::uint32_t abits, const Multiplier& m) {
  const auto field = static_cast<std::uint32_t>(exponentfield(abits));
  return (abits & magnitudemask) == 0 || (field >= m.leastfield && field <= m.greatestfield);
}

// One element with a finite t; false where it is left to the reference.
bool finiteelement(float& b, float a, float t, const Multiplier& m) {
  const std::uint32_t bbits = bitsof(b);
  const std::uint32_t abits = bitsof(a);
  if (quietnan(bbits)) return zeroornormal(abits);  // b stays
  if (!admitted(bbits) || !productexact(abits, m)) return false;
  // The conversions are exact and flag-free on these values.
  const double d = static_cast<double>(b) + static_cast<double>(a) * static_cast<double>(t);
  if (ismidpoint(bitsof(d))) return false;
  b = static_cast<float>(d);
  return true;
}

// One element with a quiet-NaN t.
bool nanelement(float& b, float a, float t) {
  const std::uint32_t bbits = bitsof(b);
  if (!zeroornormal(bitsof(a)) || !(quietnan(bbits) || zeroornormal(bbits))) return false;
  b = std::bit_cast<float>(quietnan(bbits) ? winningnan(bbits, bitsof(t)) : bitsof(t));
  return true;
}

}  // namespace

void columnupdateportable(float* b, const float* a, std::int32_t count, float t) {
  const Multiplier m = multiplierof(t);
  if (m.kind == MultiplierKind::other) {
    addmultiple(b, a, count, t);
    return;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    const bool done = m.kind == MultiplierKind::finite ? finiteelement(b[i], a[i], t, m)
                                                       : nanelement(b[i], a[i], t);
    if (!done) addmultiple(b + i, a + i, 1, t);
  }
}

void solvetileportable(float* b, const float* a, std::ptrdiff_t stride, std::int32_t count,
                       const float* t, std::int32_t steps) {
  for (std::int32_t s = 0; s < steps; ++s) columnupdateportable(b, a + s * stride, count, t[s]);
}

}  // namespace vortlindrag::detail::kernels
