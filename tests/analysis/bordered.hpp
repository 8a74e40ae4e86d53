// Test and benchmark helper: the bordered matrix of the Fourier fit for a
// loading at given stations, built the way the fit builds it.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "analysis/matrix.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlindrag::testing {

// Stations spaced evenly in angle, y = span/2 cos(theta): over the half span
// (0 < theta < pi/2) when symmetric, else over the whole span.
inline std::vector<float> cosinestations(std::int32_t npts, float span, bool symmetric) {
  std::vector<float> y(static_cast<std::size_t>(npts));
  const double reach = symmetric ? 1.5707963267948966 : 3.141592653589793;
  for (std::int32_t i = 0; i < npts; ++i) {
    const double theta = (i + 0.5) * reach / npts;
    y[static_cast<std::size_t>(i)] = static_cast<float>(0.5 * span * std::cos(theta));
  }
  return y;
}

// Zero upper left, S(i, j) = sin(n(j) theta(i)) upper right, its transpose
// lower left, weights n(j)^4 pi/2 (symmetric) or n(j)^4 pi on the diagonal.
inline Matrix borderedmatrix(const std::vector<float>& y, float span, std::int32_t nterms,
                             bool symmetric) {
  const auto npts = static_cast<std::int32_t>(y.size());
  Matrix a;
  a.create(npts + nterms);
  const float q = static_cast<float>(2.0L / span);
  for (std::int32_t j = 1; j <= nterms; ++j) {
    const std::int64_t harmonic = symmetric ? 2 * j - 1 : j;
    const float n = static_cast<float>(harmonic);
    for (std::int32_t i = 1; i <= npts; ++i) {
      const float theta = std::acos(
          static_cast<float>(static_cast<long double>(y[static_cast<std::size_t>(i - 1)]) * q));
      const float s = std::sin(static_cast<float>(static_cast<long double>(n) * theta));
      a(i, npts + j) = s;
      a(npts + j, i) = s;
    }
    const auto h2 = static_cast<std::uint64_t>(harmonic * harmonic);
    const float fourth = static_cast<float>(h2 * h2);
    a(npts + j, npts + j) = static_cast<float>(static_cast<long double>(fourth) *
                                               (symmetric ? 1.5707964f : 3.1415927f));
  }
  return a;
}

// The matrix of the fit for npts cosine-spaced stations and nterms terms.
inline Matrix cosineloadingmatrix(std::int32_t npts, std::int32_t nterms, bool symmetric,
                                  float span = 10.0f) {
  return borderedmatrix(cosinestations(npts, span, symmetric), span, nterms, symmetric);
}

}  // namespace vortlindrag::testing
