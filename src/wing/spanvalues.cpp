// The loading along the span from a series: ccl, the induced angle and the
// section lift coefficient at any station, and where a section's cl_max is
// first reached.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>

#include "vortlin/precisefit.hpp"
#include "vortlin/wing.hpp"
#include "wing/factors.hpp"
#include "wing/tables.hpp"

namespace vortlinwing {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double radian = std::numbers::pi / 180.0;

// sin(n theta) for each coefficient's harmonic, by rotation, taken afresh
// from the library's sine every few steps so that rounding does not pile up.
template <class Visit>
void harmonicsines(bool symmetric, double theta, std::size_t count, Visit visit) {
  constexpr std::size_t fresh = 32;
  const double step = symmetric ? 2.0 * theta : theta;
  const double cosstep = std::cos(step), sinstep = std::sin(step);
  double c = 0.0, s = 0.0;
  for (std::size_t j = 0; j < count; ++j) {
    const auto n = vortlinprecise::harmonic(symmetric, static_cast<std::int64_t>(j) + 1);
    if (j % fresh == 0) {
      c = std::cos(static_cast<double>(n) * theta);
      s = std::sin(static_cast<double>(n) * theta);
    } else {
      const double next = s * cosstep + c * sinstep;
      c = c * cosstep - s * sinstep;
      s = next;
    }
    visit(j, static_cast<double>(n), s);
  }
}

bool onspan(const Wing& wing, double y) {
  const double tip = wing.span / 2;
  return wing.symmetric ? std::fabs(y) <= tip : y >= -tip && y <= tip;
}

}  // namespace

SpanValue spanvalue(std::span<const double> coeff, const Wing& wing, double y) {
  if (!onspan(wing, y)) return {nan, nan};
  const double eta = std::clamp(2.0 * y / wing.span, -1.0, 1.0);
  const double theta = std::acos(eta);
  SpanValue value;
  double sum = 0.0, induced = 0.0;
  if (std::fabs(eta) == 1.0) {
    // sin(n theta) / sin(theta) is n at the right tip, n (-1)^(n+1) at the left.
    for (std::size_t j = 0; j < coeff.size(); ++j) {
      const auto n = static_cast<double>(vortlinprecise::harmonic(wing.symmetric, static_cast<std::int64_t>(j) + 1));
      const double sign = eta > 0.0 || std::fmod(n, 2.0) == 1.0 ? 1.0 : -1.0;
      induced += n * n * sign * coeff[j];
    }
  } else {
    harmonicsines(wing.symmetric, theta, coeff.size(), [&](std::size_t j, double n, double s) {
      sum += coeff[j] * s;
      induced += n * coeff[j] * s;
    });
    induced /= std::sin(theta);
  }
  value.ccl = 4.0 * wing.span * sum;
  value.inducedangle = induced;
  return value;
}

double sectioncl(const Wing& wing, const Load& load, double y, Side side) {
  const SpanValue value = spanvalue(load.coeff, wing, y);
  const Section section = sectionat(wing, y, side);
  if (section.chord > 0.0) return value.ccl / section.chord;
  // A tip of no chord: the limit of ccl / c, from the equation a0 c (alpha
  // + incidence - induced angle) = ccl.
  double incidence = load.alpha + load.ownweight * section.incidence;
  for (std::size_t k = 0; k < load.deflections.size(); ++k)
    incidence += load.deflections[k] * section.controlincidence[k];
  return section.liftslope * (incidence - value.inducedangle);
}

Load loadof(const Solution& solution) {
  Load load;
  load.coeff = solution.coeff;
  load.alpha = radian * solution.alpha;
  load.ownweight = solution.additional ? 0.0 : 1.0;
  for (const double deflection : solution.deflections) load.deflections.push_back(radian * deflection);
  return load;
}

Distribution WingSystem::distribution(const Solution& solution, std::span<const double> y) const {
  const Wing& wing = factors->wing;
  const Load load = loadof(solution);
  Distribution distribution;
  distribution.y.assign(y.begin(), y.end());
  for (const double at : y) {
    const SpanValue value = spanvalue(solution.coeff, wing, at);
    distribution.ccl.push_back(value.ccl);
    distribution.sectioncl.push_back(sectioncl(wing, load, at, Side::after));
    distribution.inducedangle.push_back(value.inducedangle / radian);
  }
  return distribution;
}

namespace {

// The wing's CL at which the section at y reaches cl_max, as cl = cl_basic
// + CL cl_additional; infinite where the additional loading does not raise
// the section's cl.
struct StallSearch {
  const Wing& wing;
  Load basic;
  Load additional;
  double clmax;

  double liftat(double y, Side side) const {
    const double perlift = sectioncl(wing, additional, y, side);
    if (!(perlift > 0.0)) return std::numeric_limits<double>::infinity();
    return (clmax - sectioncl(wing, basic, y, side)) / perlift;
  }
  double liftat(double y) const { return std::min(liftat(y, Side::before), liftat(y, Side::after)); }
};

// The stations searched: even in theta, twice as fine as the collocation
// up to 2048 of them (each costs the whole series; the golden sections
// then find the least between two of them), the tips, and every station
// of the tables, both sides of it.
std::vector<double> searchstations(const Wing& wing, std::int64_t points) {
  const std::int64_t count = std::clamp<std::int64_t>(2 * points, 256, 2048);
  const double reach = wing.symmetric ? std::numbers::pi / 2 : std::numbers::pi;
  std::vector<double> y;
  for (std::int64_t i = 0; i <= count; ++i)
    y.push_back(0.5 * wing.span * std::cos(reach * static_cast<double>(i) / static_cast<double>(count)));
  y.insert(y.end(), wing.y.begin(), wing.y.end());
  std::sort(y.begin(), y.end());
  y.erase(std::unique(y.begin(), y.end()), y.end());
  return y;
}

// The least of liftat between two stations with no table station inside,
// by golden sections.
double refinedminimum(const StallSearch& search, double a, double b, double& where) {
  const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
  double c = b - ratio * (b - a), d = a + ratio * (b - a);
  double fc = search.liftat(c), fd = search.liftat(d);
  for (int step = 0; step < 80 && b - a > 1e-13 * search.wing.span; ++step) {
    if (fc <= fd) {
      b = d;
      d = c;
      fd = fc;
      c = b - ratio * (b - a);
      fc = search.liftat(c);
    } else {
      a = c;
      c = d;
      fc = fd;
      d = a + ratio * (b - a);
      fd = search.liftat(d);
    }
  }
  where = fc <= fd ? c : d;
  return std::min(fc, fd);
}

}  // namespace

Stall WingSystem::stall(double sectionclmax) const {
  const Factors& f = *factors;
  if (!f.sound || !std::isfinite(sectionclmax)) return Stall{};
  const Solution basicsolution = basic();
  const Solution additionalsolution = additional();
  const StallSearch search{f.wing, loadof(basicsolution), loadof(additionalsolution), sectionclmax};
  const std::vector<double> y = searchstations(f.wing, points());
  std::size_t best = 0;
  std::vector<double> lift(y.size());
  for (std::size_t k = 0; k < y.size(); ++k) {
    lift[k] = search.liftat(y[k]);
    if (lift[k] < lift[best]) best = k;
  }
  if (!std::isfinite(lift[best])) return Stall{};
  // Neighbouring stations have no table station between them: the loading
  // is smooth there, and the least of either interval is refined.
  double where = y[best], least = lift[best];
  for (const std::size_t other : {best - 1, best + 1}) {
    if (other >= y.size()) continue;  // below the first station too, by wrapping round
    double at = where;
    const double found = refinedminimum(search, std::min(y[other], y[best]), std::max(y[other], y[best]), at);
    if (found < least) {
      least = found;
      where = at;
    }
  }
  Stall stall;
  stall.y = where;
  stall.cl = least;
  stall.alpha = alphazerolift() + least / clalpha() / radian;
  return stall;
}

}  // namespace vortlinwing
