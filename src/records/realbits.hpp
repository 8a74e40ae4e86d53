// Internal: looking at a real through its bits.
//
// Comparing a subnormal float, or widening one to double, raises the
// processor's denormal flag, which then shows in the note at the end of the
// run. Classifying a value, or widening one that is read and may then be
// discarded, is bookkeeping and must raise nothing: the record layer does
// both through the bits. (Writing a value is an operation on it; the
// conversion for output widens in hardware.) For magnitudes, the order of
// the bits is the order of the values.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace records::realbits {

inline constexpr std::uint32_t leastnormal = 0x00800000u;  // the bits of FLT_MIN
inline constexpr std::uint32_t infinity = 0x7f800000u;

inline std::uint32_t magnitude(float value) {
  return std::bit_cast<std::uint32_t>(value) & 0x7fffffffu;
}
inline bool isfinite(float value) { return magnitude(value) < infinity; }
inline bool isnotanumber(float value) { return magnitude(value) > infinity; }

// |value| of a finite float as a double, exactly. A subnormal is its
// significand times 2^-149: an integer made real, scaled by a normal power
// of two to a normal double.
inline double widenedmagnitude(float value) {
  const std::uint32_t bits = magnitude(value);
  if (bits >= leastnormal) return static_cast<double>(std::bit_cast<float>(bits));
  return static_cast<double>(bits) * 0x1p-149;
}

// The magnitude of a finite value as the conversion for output takes it: a
// hardware widening, so that writing a subnormal raises the denormal flag
// as any other operation on it does. Classifying the value beforehand goes
// through its bits and raises nothing.
inline double convertedmagnitude(float value) { return static_cast<double>(std::fabs(value)); }

}  // namespace records::realbits
