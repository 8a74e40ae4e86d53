// What a WingSystem holds: the wing, the series of each of its right-hand
// sides at the resolution chosen, and the planform's area.
#pragma once

#include <span>
#include <vector>

#include "vortlin/wing.hpp"
#include "wing/collocation.hpp"
#include "wing/tables.hpp"

namespace vortlinwing {

struct WingFactors {
  Wing wing;
  bool sound = false;  // wingerror() found nothing
  Columns columns;
  bool converged = false;
  double area = 0.0;
  double aspectratio = 0.0;
};

struct WingSystem::Factors : WingFactors {};

// A loading as the section lift coefficient needs it: the series, and the
// angles that made it (radians), where the chord is zero at a tip and
// cl = a0 (alpha + incidence - induced angle) is its limit there.
struct Load {
  std::span<const double> coeff;
  double alpha = 0.0;
  double ownweight = 1.0;  // 1, or 0 for the additional loading
  std::vector<double> deflections;
};

Load loadof(const Solution& solution);

// The series' values at a station: the load ccl and the induced angle
// (radians), its limit at a tip.
struct SpanValue {
  double ccl = 0.0;
  double inducedangle = 0.0;
};
SpanValue spanvalue(std::span<const double> coeff, const Wing& wing, double y);

// The section lift coefficient at a station, the side's chord at a jump.
double sectioncl(const Wing& wing, const Load& load, double y, Side side);

}  // namespace vortlinwing
