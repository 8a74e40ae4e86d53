// The integrals over the right half span (0 <= theta <= pi/2) of one
// harmonic sin(n theta) that the lift and the root bending moment of a half
// are made of, worked once by hand:
//   J(n) = integral sin(n theta) sin(theta) = pi/4 (n = 1), 0 (n odd > 1),
//          sin((n - 1) pi/2) n / (n^2 - 1) (n even);
//   I(n) = integral sin(n theta) sin(2 theta) = pi/4 (n = 2), 0 (n even),
//          2 sin((n - 2) pi/2) / (n^2 - 4) (n odd).
// Over the left half each takes the sign (-1)^(n+1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <numbers>

#include "vortlin/precisefit.hpp"

namespace vortlinprecise::halfspan {

inline std::int64_t harmonicof(bool symmetric, std::size_t j) {
  return harmonic(symmetric, static_cast<std::int64_t>(j) + 1);
}

// sin(k pi / 2) for an integer k: 0, 1, 0, -1.
inline double quarterturn(std::int64_t k) {
  constexpr double values[] = {0.0, 1.0, 0.0, -1.0};
  return values[((k % 4) + 4) % 4];
}

// J(n)
inline double lift(std::int64_t n) {
  if (n == 1) return std::numbers::pi / 4.0;
  if (n % 2 == 1) return 0.0;
  const auto m = static_cast<double>(n);
  return quarterturn(n - 1) * m / (m * m - 1.0);
}

// I(n)
inline double moment(std::int64_t n) {
  if (n == 2) return std::numbers::pi / 4.0;
  if (n % 2 == 0) return 0.0;
  const auto m = static_cast<double>(n);
  return 2.0 * quarterturn(n - 2) / (m * m - 4.0);
}

inline double leftsign(std::int64_t n) { return n % 2 == 1 ? 1.0 : -1.0; }

}  // namespace vortlinprecise::halfspan
