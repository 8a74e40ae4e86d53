// Internal: floats and the doubles that hold them, handled through their bits.
//
// The fast elimination keeps float values in doubles. Widening and narrowing
// here are done on the bit patterns so that they raise no floating-point
// flag at all (a hardware conversion of a subnormal float raises the
// denormal flag, of a signalling NaN the invalid flag), and a NaN keeps its
// sign and payload both ways.
#pragma once

#include <bit>
#include <cstdint>

#include "analysis/fast/exactness.hpp"

namespace vortlindrag::detail::kernels {

inline std::uint32_t bitsof(float x) { return std::bit_cast<std::uint32_t>(x); }
inline std::uint64_t bitsof(double x) { return std::bit_cast<std::uint64_t>(x); }

// The biased exponent field of a float: 0 for zeros and subnormals, 255 for
// infinities and NaN.
inline std::int32_t exponentfield(std::uint32_t bits) {
  return static_cast<std::int32_t>((bits >> 23) & 0xFFu);
}

// The exact double of a float, flag-free.
inline double widen(float x) {
  const std::uint32_t f = bitsof(x);
  const std::uint64_t sign = static_cast<std::uint64_t>(f >> 31) << 63;
  const std::uint32_t e = (f >> 23) & 0xFFu;
  const std::uint64_t m = f & 0x7FFFFFu;
  std::uint64_t d;
  if (e == 0xFFu) {
    d = sign | (0x7FFull << 52) | (m << 29);
  } else if (e != 0) {
    d = sign | (static_cast<std::uint64_t>(e - 127 + 1023) << 52) | (m << 29);
  } else if (m == 0) {
    d = sign;
  } else {
    // Subnormal: m * 2^-149 with the leading bit of m at position p.
    const int p = 31 - std::countl_zero(static_cast<std::uint32_t>(m));
    const std::uint64_t fraction = (m << (52 - p)) & ((1ull << 52) - 1);
    d = sign | (static_cast<std::uint64_t>(p - 149 + 1023) << 52) | fraction;
  }
  return std::bit_cast<double>(d);
}

// The float held in a double that came from widen (or holds a float value
// exactly), flag-free.
inline float narrow(double x) {
  const std::uint64_t d = bitsof(x);
  const std::uint32_t sign = static_cast<std::uint32_t>(d >> 63) << 31;
  const std::int32_t e = static_cast<std::int32_t>((d >> 52) & 0x7FFu);
  const std::uint64_t m = d & ((1ull << 52) - 1);
  std::uint32_t f;
  if (e == 0x7FF) {
    f = sign | infinitybits | static_cast<std::uint32_t>(m >> 29);
  } else if (e == 0) {
    f = sign;
  } else if (e - 1023 + 127 >= 1) {
    f = sign | (static_cast<std::uint32_t>(e - 1023 + 127) << 23) |
        static_cast<std::uint32_t>(m >> 29);
  } else {
    // Float subnormal: shift the full significand into place.
    const int shift = 1 - (e - 1023 + 127);
    const std::uint64_t full = m | (1ull << 52);
    f = sign | static_cast<std::uint32_t>(full >> (29 + shift));
  }
  return std::bit_cast<float>(f);
}

}  // namespace vortlindrag::detail::kernels
