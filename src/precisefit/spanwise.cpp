// Closed forms of the moments: with y = (span/2) cos theta every moment is a
// sum over the coefficients of integrals of products of sines
// (halfintegrals.hpp):
//   half lift    integral over the half of ccl dy  = 2 span^2 sum coeff(n) J(n)
//   half moment  integral over the half of |y| ccl dy = span^3/2 sum coeff(n) I(n)
#include "vortlin/spanwise.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>

#include "precisefit/halfintegrals.hpp"
#include "vortlin/precisefit.hpp"

namespace vortlinprecise {

namespace {

using halfspan::harmonicof;
using halfspan::leftsign;
using std::numbers::pi;

double halflift(std::int64_t n) { return halfspan::lift(n); }
double halfmoment(std::int64_t n) { return halfspan::moment(n); }

}  // namespace

double inducedangle(std::span<const double> coeff, bool symmetric, double costheta) {
  if (!(std::abs(costheta) <= 1.0)) return std::numeric_limits<double>::quiet_NaN();
  // sin(n theta) / sin(theta) is the Chebyshev polynomial U(n-1) at cos
  // theta: no division, and the tips' limits come out by themselves.
  // U(k + 1) = 2 costheta U(k) - U(k - 1) steps through every harmonic; over the
  // odd ones alone U(k + 2) = (4 costheta^2 - 2) U(k) - U(k - 2), from U(-2) = -1.
  const double factor = symmetric ? 4.0 * costheta * costheta - 2.0 : 2.0 * costheta;
  const std::int64_t stride = symmetric ? 2 : 1;
  double previous = symmetric ? -1.0 : 0.0, current = 1.0;  // U(-stride), U(0)
  std::int64_t reached = 1;                                 // current holds U(reached - 1)
  double sum = 0.0;
  for (std::size_t j = 0; j < coeff.size(); ++j) {
    const std::int64_t n = harmonicof(symmetric, j);
    for (; reached < n; reached += stride) {
      const double next = factor * current - previous;
      previous = current;
      current = next;
    }
    sum += static_cast<double>(n) * coeff[j] * current;
  }
  return sum;
}

Moments spanmoments(std::span<const double> coeff, bool symmetric, double aspectratio) {
  double rightlift = 0.0, leftlift = 0.0, rightmoment = 0.0, leftmoment = 0.0;
  double yawsum = 0.0, second = 0.0;
  for (std::size_t j = 0; j < coeff.size(); ++j) {
    const std::int64_t n = harmonicof(symmetric, j);
    rightlift += coeff[j] * halflift(n);
    leftlift += leftsign(n) * coeff[j] * halflift(n);
    rightmoment += coeff[j] * halfmoment(n);
    leftmoment += leftsign(n) * coeff[j] * halfmoment(n);
    if (n == 2) second = coeff[j];
    // Consecutive harmonics n and n + 1 are neighbours only with all of them.
    if (!symmetric && j + 1 < coeff.size()) {
      yawsum += static_cast<double>(2 * n + 1) * coeff[j] * coeff[j + 1];
    }
  }
  Moments m;
  // centre = (span^3/2 sum c I) / ((span/2) 2 span^2 sum c J)
  m.rightcentre = rightmoment / (2.0 * rightlift);
  m.leftcentre = leftmoment / (2.0 * leftlift);
  // (span^3/2 sum c I) / (sref span) = AR/2 sum c I
  m.rightbending = aspectratio / 2.0 * rightmoment;
  m.leftbending = aspectratio / 2.0 * leftmoment;
  m.rolling = -pi * aspectratio * second / 4.0;
  m.yawing = pi * aspectratio * yawsum / 4.0;
  return m;
}

}  // namespace vortlinprecise
