/*
 * Turns a wing's station tables into section values at any spanwise position. sectionat folds the
 * position onto the tabulated half when the wing is symmetric, then sends each table through
 * tablevalue, which checks the range and picks a side before the binary searches run. Stations
 * must be in ascending order, and a repeated one marks a jump.
 */
#include "wing/tables.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>

namespace vortlinwing {

namespace {

constexpr double radian = std::numbers::pi / 180.0;

double interpolate(std::span<const double> y, std::span<const double> values, std::size_t lo,
                   double at) {
  const std::size_t hi = lo + 1;
  // Never divides by zero: both callers pass neighbours that lie strictly either side of at.
  const double t = (at - y[lo]) / (y[hi] - y[lo]);
  return values[lo] + t * (values[hi] - values[lo]);
}

// The value up to a station: the first of a pair given there.
double valuebefore(std::span<const double> y, std::span<const double> values, double at) {
  const auto first = static_cast<std::size_t>(std::lower_bound(y.begin(), y.end(), at) - y.begin());
  if (first < y.size() && y[first] == at) return values[first];
  return interpolate(y, values, first - 1, at);
}

// The value from a station on: the second of a pair given there.
double valueafter(std::span<const double> y, std::span<const double> values, double at) {
  // With stations 0, 2, 2, 5 and at = 2, beyond is 3 and last is 2, the second of the pair;
  // valuebefore finds index 1.
  const auto beyond = static_cast<std::size_t>(std::upper_bound(y.begin(), y.end(), at) - y.begin());
  const std::size_t last = beyond - 1;
  if (y[last] == at) return values[last];
  return interpolate(y, values, last, at);
}

}  // namespace

double tablevalue(std::span<const double> y, std::span<const double> values, double at, Side side) {
  // Written as a negation so that a not-a-number position is refused too.
  if (y.empty() || values.size() != y.size() || !(at >= y.front() && at <= y.back()))
    return std::numeric_limits<double>::quiet_NaN();
  switch (side) {
    case Side::before:
      return valuebefore(y, values, at);
    case Side::after:
      return valueafter(y, values, at);
    case Side::mean:
      break;
  }
  return 0.5 * (valuebefore(y, values, at) + valueafter(y, values, at));
}

Section sectionat(const Wing& wing, double y, Side side) {
  // On the mirrored half, before therefore still means the side nearer the root.
  const double at = wing.symmetric ? std::fabs(y) : y;
  Section section;
  section.chord = tablevalue(wing.y, wing.chord, at, side);
  section.liftslope = tablevalue(wing.y, wing.liftslope, at, side);
  section.incidence = radian * (tablevalue(wing.y, wing.twist, at, side) -
                                tablevalue(wing.y, wing.zeroliftangle, at, side));
  // No radian factor: a change of angle per degree is the same number per radian.
  for (const Control& control : wing.controls)
    section.controlincidence.push_back(-tablevalue(wing.y, control.alpha0perdegree, at, side));
  return section;
}

std::vector<double> jumps(const Wing& wing) {
  std::vector<double> found;
  for (std::size_t k = 1; k < wing.y.size(); ++k)
    if (wing.y[k] == wing.y[k - 1]) found.push_back(wing.y[k]);
  return found;
}

}  // namespace vortlinwing
