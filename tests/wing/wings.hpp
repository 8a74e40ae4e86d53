// Wings for the solution's tests: planforms whose loading is known in
// closed form, or has a feature the solution must take care of (a kinked
// root, a pointed tip, a flap's jump, an aileron on each side).
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "vortlin/wing.hpp"

namespace wingtest {

constexpr double twopi = 2.0 * std::numbers::pi;

// A symmetric wing linear between the stations, the lift slope a0 throughout.
inline vortlinwing::Wing straightwing(double span, std::vector<double> y, std::vector<double> chord,
                                      std::vector<double> twist, std::vector<double> zerolift,
                                      double a0 = twopi) {
  vortlinwing::Wing wing;
  wing.span = span;
  wing.liftslope.assign(y.size(), a0);
  wing.y = std::move(y);
  wing.chord = std::move(chord);
  wing.twist = std::move(twist);
  wing.zeroliftangle = std::move(zerolift);
  return wing;
}

// Span 9, chord 1.5 (aspect ratio 6).
inline vortlinwing::Wing rectangular(double aspectratio = 6.0, double a0 = twopi) {
  const double chord = 1.5, span = aspectratio * chord;
  return straightwing(span, {0.0, span / 2}, {chord, chord}, {0.0, 0.0}, {0.0, 0.0}, a0);
}

// Taper 0.4, 3 degrees of wash-out, cambered sections.
inline vortlinwing::Wing tapered() {
  return straightwing(10.0, {0.0, 5.0}, {2.0, 0.8}, {0.0, -3.0}, {-2.0, -1.0});
}

// Chord falling to nothing at the tip.
inline vortlinwing::Wing pointed() {
  return straightwing(10.0, {0.0, 5.0}, {2.0, 0.0}, {0.0, 0.0}, {0.0, 0.0});
}

// An inboard flap to 40 % of the half span: its sections' zero-lift angle
// 5 degrees lower, a jump at its edge.
inline vortlinwing::Wing flapped() {
  return straightwing(9.0, {0.0, 1.8, 1.8, 4.5}, {1.5, 1.5, 1.5, 1.5}, {0, 0, 0, 0}, {-5, -5, 0, 0});
}

// An asymmetric wing, tapered, with ailerons outboard of 60 % of each half
// span as a control: 0.5 degree of zero-lift angle per degree, opposite on
// the two sides.
inline vortlinwing::Wing ailerons() {
  vortlinwing::Wing wing = straightwing(10.0, {-5.0, -3.0, -3.0, 0.0, 3.0, 3.0, 5.0},
                                        {1.0, 1.4, 1.4, 2.0, 1.4, 1.4, 1.0}, {-2, -1.2, -1.2, 0, -1.2, -1.2, -2},
                                        {-1, -1, -1, -1, -1, -1, -1});
  wing.symmetric = false;
  wing.controls.push_back({"ailerons", {0.5, 0.5, 0.0, 0.0, 0.0, -0.5, -0.5}});
  return wing;
}

// The elliptic planform c = root sqrt(1 - (2y/span)^2), given at exactly
// the points the equation is collocated at on a symmetric wing of `points`
// (theta(i) = i pi / (2 points)) and at the tip, so that the collocation
// sees the ellipse itself.
inline vortlinwing::Wing elliptic(double span, double root, double a0, std::int64_t points) {
  std::vector<double> y, chord;
  for (std::int64_t i = points; i >= 1; --i) {
    const double theta = std::numbers::pi * static_cast<double>(i) / static_cast<double>(2 * points);
    y.push_back(0.5 * span * std::cos(theta));
    chord.push_back(root * std::sin(theta));
  }
  y.front() = 0.0;  // the root, where cos(pi/2) is not quite zero
  chord.front() = root;
  y.push_back(span / 2);
  chord.push_back(0.0);
  const std::vector<double> zero(y.size(), 0.0);
  return straightwing(span, y, chord, zero, zero, a0);
}

}  // namespace wingtest
