// The wing's tables as functions of the station: linear between stations, a
// station given twice a jump, and the section's values at one station.
#pragma once

#include <span>
#include <vector>

#include "vortlin/wing.hpp"

namespace vortlinwing {

// Which value a jump's station takes: the one that holds up to it, the one
// that holds from it on, or the mean of the two (the value a sine series
// takes there).
enum class Side { before, after, mean };

// The table's value at y (linear between stations); not-a-number outside
// the stations.
double tablevalue(std::span<const double> y, std::span<const double> values, double at, Side side);

// What the lifting-line equation needs of the section at one station, the
// angles in radians, deflections per radian.
struct Section {
  double chord = 0.0;
  double liftslope = 0.0;
  double incidence = 0.0;                   // twist minus the zero-lift angle
  std::vector<double> controlincidence;     // minus each control's zero-lift change
};

// The section at a station of the span (either sign on a symmetric wing,
// which is given on one half).
Section sectionat(const Wing& wing, double y, Side side);

// The table's stations where the wing's values jump (each once).
std::vector<double> jumps(const Wing& wing);

}  // namespace vortlinwing
