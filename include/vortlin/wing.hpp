// vortlinwing: the loading of a straight wing from its planform, by
// Prandtl's lifting-line equation, in double precision.
//
// The wing is given by tables over the half span (symmetric) or the whole
// span (asymmetric): chord, geometric twist, section lift slope and section
// zero-lift angle, linear between stations. A station given twice is a jump
// (a flap's or an aileron's edge): the first value holds up to it, the
// second from it on. Its loading is the series of vortlinprecise, same
// convention (precisefit.hpp):
//   ccl(y) = 4 * span * sum over j of coeff(j) * sin(n(j) theta),
//   CL = pi AR coeff(1),  CDi = pi AR sum n(j) coeff(j)^2,
// theta = arccos(2 y / span), +y the right wing looking forward.
// The series solves, at collocation angles theta(i),
//   sum_j coeff(j) sin(n(j) theta) (mu(theta) n(j) + sin theta)
//     = mu(theta) sin(theta) (alpha + twist - alpha0),  mu = a0 c / (4 span)
// (angles in radians there). The system depends on the wing alone, its
// right-hand side is linear in the angle of attack and in each deflection:
// a WingSystem solves it once for one radian of the angle, for the wing's
// own twist and zero-lift angle, and for one radian of each control, and
// every solution is then a sum of those, exact by linearity
// (docs/reference/wing.md: the collocation, both solvers, the convergence).
//
// Nothing here throws, reads or writes. A wing that is not sound is refused
// by wingerror() with a message; a WingSystem of such a wing gives
// not-a-number throughout.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "vortlin/deck.hpp"

namespace vortlinwing {

// A control surface: its change of the section zero-lift angle, in degrees
// per degree of deflection (minus the flap effectiveness tau), at the wing's
// stations. Zero outside the surface; its edges are the wing's jumps.
struct Control {
  std::string name;
  std::vector<double> alpha0perdegree;
};

struct Wing {
  double span = std::numeric_limits<double>::quiet_NaN();
  bool symmetric = true;
  // Stations: 0 to span/2 (symmetric) or -span/2 to span/2, increasing, a
  // station at most twice (a jump). Every table has one value per station.
  std::vector<double> y;
  std::vector<double> chord;
  std::vector<double> twist;          // degrees, positive nose up
  std::vector<double> liftslope;      // per radian
  std::vector<double> zeroliftangle;  // degrees
  std::vector<Control> controls;
};

// Empty when the wing is sound, else what is wrong with it, as a user reads
// it ("chord must be positive inside the span (station 3, y = 0.5)").
std::string wingerror(const Wing& wing);

// How finely the equation is collocated.
struct Resolution {
  // 0: double the collocation points from 16 (31 over the whole span) until
  // CL and CDi change by less than tolerance (relative) from one doubling to
  // the next, at most largestpoints (docs/reference/wing.md says how it is
  // judged). Otherwise that many points, on the half span (symmetric) or
  // the whole span.
  std::int64_t points = 0;
  double tolerance = 1e-6;
  std::int64_t largestpoints = 32768;
};

// The solution at one angle of attack (degrees) and set of deflections.
struct Solution {
  double alpha = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> deflections;  // degrees, one per control
  std::vector<double> coeff;        // the series, precisefit.hpp's convention
  double aspectratio = std::numeric_limits<double>::quiet_NaN();  // span^2 / area
  double area = std::numeric_limits<double>::quiet_NaN();         // integral of chord dy
  double cl = std::numeric_limits<double>::quiet_NaN();
  double cdi = std::numeric_limits<double>::quiet_NaN();
  double e = std::numeric_limits<double>::quiet_NaN();  // CL^2 / (pi AR CDi); 1 without lift
  // Rolling moment about the x axis over (q area span), positive right wing
  // down: -(1 / (area span)) integral of ccl y dy.
  double rollingmoment = std::numeric_limits<double>::quiet_NaN();
  // The additional loading of WingSystem::additional(): alpha is then the
  // angle above the zero-lift one per unit CL, and the wing's own twist and
  // zero-lift angle take no part in it.
  bool additional = false;
};

// The loading along the span at given stations.
struct Distribution {
  std::vector<double> y;
  std::vector<double> ccl;           // chord times section lift coefficient
  std::vector<double> sectioncl;     // ccl / chord
  std::vector<double> inducedangle;  // degrees, positive down-wash
};

// Where the wing first reaches a section cl_max as the angle rises.
struct Stall {
  double y = std::numeric_limits<double>::quiet_NaN();
  double alpha = std::numeric_limits<double>::quiet_NaN();
  double cl = std::numeric_limits<double>::quiet_NaN();  // the wing's CL then
};

class WingSystem {
 public:
  explicit WingSystem(const Wing& wing, const Resolution& resolution = {});
  ~WingSystem();
  WingSystem(const WingSystem&);
  WingSystem& operator=(const WingSystem&);
  WingSystem(WingSystem&&) noexcept;
  WingSystem& operator=(WingSystem&&) noexcept;

  const Wing& wing() const;
  std::int64_t points() const;  // the collocation points chosen
  bool converged() const;       // CL and CDi within the tolerance

  // Deflections: one per control, or none for all zero.
  Solution solve(double alpha, std::span<const double> deflections = {}) const;
  std::vector<Solution> solve(std::span<const double> alphas) const;

  double clalpha() const;         // dCL/dalpha, per radian
  double alphazerolift() const;   // degrees
  // The basic loading (ccl at the wing's zero lift) and the additional one
  // (ccl per unit CL), as series.
  Solution basic() const;
  Solution additional() const;

  Distribution distribution(const Solution& solution, std::span<const double> y) const;
  Stall stall(double sectionclmax) const;

 private:
  struct Factors;
  std::shared_ptr<const Factors> factors;
};

// A deck of a solution's loading for vortlin, at stations (and with terms)
// on which vortlin's own fit reproduces the solution's CL within 0.1 % and
// its CDi within 0.5 %. 0 for either: chosen here; the title is the deck's
// first line.
struct DeckChoice {
  std::int64_t stations = 0;
  std::int64_t terms = 0;
  std::string title;
};
vortlin::DeckRecord deckof(const WingSystem& system, const Solution& solution,
                           const DeckChoice& choice = {});

}  // namespace vortlinwing
