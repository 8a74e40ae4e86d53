// What follows from a set of coefficients along the span and about the
// wing's axes, with the series convention of the fit: y = (span/2) cos theta,
// ccl = 4 span sum coeff(j) sin(n(j) theta).
//
// Axes: y > 0 is the right wing (theta < pi/2), x forward, z down. Lift acts
// up, induced drag aft.
#pragma once

#include <span>

namespace vortlinprecise {

// The induced angle of attack in radians at eta = 2y/span = cos theta:
// alpha_i = sum n coeff sin(n theta) / sin theta, and its limit at the tips,
// sum n^2 coeff at eta = 1 and sum (-1)^(n+1) n^2 coeff at eta = -1.
// For the elliptic loading it is coeff(1) = CL / (pi AR) everywhere.
// Not-a-number beyond the tips.
double inducedangle(std::span<const double> coeff, bool symmetric, double eta);

struct Moments {
  // Spanwise centre of lift of each half, as a fraction of the half span
  // (4 / (3 pi) for the elliptic loading).
  double rightcentre = 0.0;
  double leftcentre = 0.0;
  // Root bending moment coefficient of each half, M / (q sref span), with
  // M = q * integral over the half of |y| ccl dy, positive for upward lift.
  double rightbending = 0.0;
  double leftbending = 0.0;
  // Rolling moment coefficient L / (q sref span), positive right wing
  // down: -pi AR coeff(n = 2) / 4.
  double rolling = 0.0;
  // Induced yawing moment coefficient N / (q sref span) of the induced
  // drag, positive nose right: pi AR / 4 sum (2n + 1) coeff(n) coeff(n + 1).
  double yawing = 0.0;
};

// The moments of the loading the coefficients describe, in closed form.
Moments spanmoments(std::span<const double> coeff, bool symmetric, double aspectratio);

}  // namespace vortlinprecise
