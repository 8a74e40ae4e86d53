// What follows from a set of coefficients along the span and about the
// wing's axes, with the series convention of the fit: y = (span/2) cos theta,
// ccl = 4 span sum coeff(j) sin(n(j) theta).
//
// Axes: y > 0 is the right wing (theta < pi/2), x forward, z down. Lift acts
// up, induced drag aft.
#pragma once

#include <span>
#include <vector>

namespace vortlinprecise {

// The induced angle of attack in radians at the station cos theta = 2y/span
// (the fraction of the half span, the checker's eta_half_span):
// alpha_i = sum n coeff sin(n theta) / sin theta, and its limit at the tips,
// sum n^2 coeff at cos theta = 1 and sum (-1)^(n+1) n^2 coeff at -1.
// For the elliptic loading it is coeff(1) = CL / (pi AR) everywhere.
// Not-a-number beyond the tips.
double inducedangle(std::span<const double> coeff, bool symmetric, double costheta);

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

// The loading of least induced drag with the same lift and the same root
// bending moment as the coefficients' loading (each half's, as in Moments:
// positive for upward lift), over the same harmonics, first with the same
// span, then with the span left free. All in closed form; bending.cpp
// derives them.
struct BendingOptimum {
  // Same span: the least-drag coefficients, coefficient j of harmonic n(j)
  // as in the loading; its CDi; and CDi(least) / CDi(loading), 1 for the
  // least-drag loading itself and below 1 for any other, as e is for the
  // elliptic CDi.
  std::vector<double> coeff;
  double cd = 0.0;
  double efficiency = 0.0;
  // Span free, with the lift L, each half's root bending moment M and the
  // dynamic pressure held as forces and moments, and CD still referred to
  // the loading's sref: the span of least induced drag as a multiple of the
  // loading's span, and that drag as a CD. Not-a-number when the least drag
  // has no minimum over the span (no lift, a moment of the other sign than
  // the lift, or a rolling moment too large to keep).
  double spanratio = 0.0;
  double spanfreecd = 0.0;
};

// No coefficients give none and CDi 0, and not-a-number for the rest.
BendingOptimum bendingoptimum(std::span<const double> coeff, bool symmetric, double aspectratio);

}  // namespace vortlinprecise
