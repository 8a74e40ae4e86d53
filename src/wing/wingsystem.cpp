// The factorised system of a wing: the resolution chosen by doubling the
// collocation points, and every solution as a combination of its columns.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>

#include "vortlin/precisefit.hpp"
#include "vortlin/wing.hpp"
#include "wing/collocation.hpp"
#include "wing/factors.hpp"

namespace vortlinwing {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double radian = std::numbers::pi / 180.0;

// The first and the next resolutions: 16, 32, 64 ... points on the half
// span; 31, 63, 127 ... over the whole span, the same points mirrored.
std::int64_t firstpoints(bool symmetric) { return symmetric ? 16 : 31; }
std::int64_t nextpoints(bool symmetric, std::int64_t points) {
  return symmetric ? 2 * points : 2 * points + 1;
}
std::int64_t coarserpoints(bool symmetric, std::int64_t points) {
  return symmetric ? points / 2 : (points - 1) / 2;
}

double planformarea(const Wing& wing) {
  double area = 0.0;
  for (std::size_t k = 1; k < wing.y.size(); ++k)
    area += 0.5 * (wing.chord[k] + wing.chord[k - 1]) * (wing.y[k] - wing.y[k - 1]);
  return wing.symmetric ? 2.0 * area : area;
}

// The lift and drag figures of one column (up to the factor pi AR).
double liftof(const std::vector<double>& coeff) { return coeff.empty() ? 0.0 : coeff[0]; }
double dragof(bool symmetric, const std::vector<double>& coeff) {
  double sum = 0.0;
  for (std::size_t j = 0; j < coeff.size(); ++j)
    sum += static_cast<double>(vortlinprecise::harmonic(symmetric, static_cast<std::int64_t>(j) + 1)) *
           coeff[j] * coeff[j];
  return sum;
}

// The drag's bilinear form: the CDi of a combination of columns is pi AR
// times the sum over pairs of its weights' products times this.
double dragproduct(bool symmetric, const std::vector<double>& a, const std::vector<double>& b) {
  double sum = 0.0;
  for (std::size_t j = 0; j < std::min(a.size(), b.size()); ++j)
    sum += static_cast<double>(vortlinprecise::harmonic(symmetric, static_cast<std::int64_t>(j) + 1)) * a[j] * b[j];
  return sum;
}

std::vector<const std::vector<double>*> everycolumn(const Columns& columns) {
  std::vector<const std::vector<double>*> all = {&columns.perradian, &columns.own};
  for (const auto& control : columns.controls) all.push_back(&control);
  return all;
}

// Converged: from the coarser resolution to the finer, the drag of every
// pair of columns (one radian of the angle of attack, the wing's own
// incidence, one radian of each deflection: the terms of the CDi of any
// combination of them) changed by less than the tolerance times the
// geometric mean of the two columns' own drags, and the CL of every column
// by less than the tolerance times the CL that the angle's column has at
// the same drag. So the CL and CDi of any angle and deflections change by
// less than about the tolerance, relatively, unless their terms cancel.
bool settled(bool symmetric, const Columns& coarse, const Columns& fine, double tolerance) {
  const auto before = everycolumn(coarse), after = everycolumn(fine);
  std::vector<double> drag;
  for (const auto* column : after) drag.push_back(dragproduct(symmetric, *column, *column));
  const double lift = std::fabs(liftof(fine.perradian));
  for (std::size_t k = 0; k < after.size(); ++k) {
    const double size = std::sqrt(drag[k] / drag[0]);
    if (!(std::fabs(liftof(*after[k]) - liftof(*before[k])) <= tolerance * size * lift)) return false;
    for (std::size_t l = 0; l <= k; ++l) {
      const double change = dragproduct(symmetric, *after[k], *after[l]) -
                            dragproduct(symmetric, *before[k], *before[l]);
      if (!(std::fabs(change) <= tolerance * std::sqrt(drag[k] * drag[l]))) return false;
    }
  }
  return true;
}

void resolve(WingFactors& factors, const Resolution& resolution) {
  const Wing& wing = factors.wing;
  if (resolution.points > 0) {
    factors.columns = solvecolumns(wing, resolution.points);
    const std::int64_t coarser = coarserpoints(wing.symmetric, resolution.points);
    factors.converged = coarser >= 1 && settled(wing.symmetric, solvecolumns(wing, coarser),
                                                factors.columns, resolution.tolerance);
    return;
  }
  std::int64_t points = firstpoints(wing.symmetric);
  factors.columns = solvecolumns(wing, points);
  for (;;) {
    points = nextpoints(wing.symmetric, points);
    if (points > resolution.largestpoints) return;
    Columns finer = solvecolumns(wing, points);
    factors.converged = settled(wing.symmetric, factors.columns, finer, resolution.tolerance);
    factors.columns = std::move(finer);
    if (factors.converged) return;
  }
}

}  // namespace

WingSystem::WingSystem(const Wing& wing, const Resolution& resolution) {
  auto made = std::make_shared<Factors>();
  made->wing = wing;
  made->sound = wingerror(wing).empty() && resolution.points >= 0;
  if (made->sound) {
    made->area = planformarea(wing);
    made->aspectratio = wing.span * wing.span / made->area;
    resolve(*made, resolution);
  }
  factors = std::move(made);
}

WingSystem::~WingSystem() = default;
WingSystem::WingSystem(const WingSystem&) = default;
WingSystem& WingSystem::operator=(const WingSystem&) = default;
WingSystem::WingSystem(WingSystem&&) noexcept = default;
WingSystem& WingSystem::operator=(WingSystem&&) noexcept = default;

const Wing& WingSystem::wing() const { return factors->wing; }
std::int64_t WingSystem::points() const { return factors->columns.points; }
bool WingSystem::converged() const { return factors->converged; }

namespace {

Solution solutionof(const WingFactors& factors, std::vector<double> coeff, double alpha,
                    std::vector<double> deflections) {
  Solution solution;
  solution.alpha = alpha;
  solution.deflections = std::move(deflections);
  solution.aspectratio = factors.aspectratio;
  solution.area = factors.area;
  const bool symmetric = factors.wing.symmetric;
  const double scale = std::numbers::pi * factors.aspectratio;
  solution.cl = scale * liftof(coeff);
  solution.cdi = scale * dragof(symmetric, coeff);
  solution.e = solution.cdi == 0.0 && solution.cl == 0.0
                   ? 1.0
                   : solution.cl * solution.cl / (scale * solution.cdi);
  solution.rollingmoment = symmetric || coeff.size() < 2 ? 0.0 : -0.25 * scale * coeff[1];
  solution.coeff = std::move(coeff);
  return solution;
}

// alpha * a + b, element by element.
std::vector<double> combined(double alpha, const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> sum(a.size());
  for (std::size_t j = 0; j < a.size(); ++j) sum[j] = alpha * a[j] + b[j];
  return sum;
}

}  // namespace

Solution WingSystem::solve(double alpha, std::span<const double> deflections) const {
  const Factors& f = *factors;
  if (!f.sound || (!deflections.empty() && deflections.size() != f.wing.controls.size()))
    return Solution{};
  std::vector<double> coeff = combined(radian * alpha, f.columns.perradian, f.columns.own);
  for (std::size_t k = 0; k < deflections.size(); ++k) coeff = combined(radian * deflections[k], f.columns.controls[k], coeff);
  std::vector<double> given(deflections.begin(), deflections.end());
  if (given.empty()) given.assign(f.wing.controls.size(), 0.0);
  return solutionof(f, std::move(coeff), alpha, std::move(given));
}

std::vector<Solution> WingSystem::solve(std::span<const double> alphas) const {
  std::vector<Solution> solutions;
  solutions.reserve(alphas.size());
  for (const double alpha : alphas) solutions.push_back(solve(alpha));
  return solutions;
}

double WingSystem::clalpha() const {
  const Factors& f = *factors;
  if (!f.sound) return nan;
  return std::numbers::pi * f.aspectratio * liftof(f.columns.perradian);
}

double WingSystem::alphazerolift() const {
  const Factors& f = *factors;
  if (!f.sound) return nan;
  return -liftof(f.columns.own) / liftof(f.columns.perradian) / radian;
}

Solution WingSystem::basic() const { return solve(alphazerolift()); }

Solution WingSystem::additional() const {
  const Factors& f = *factors;
  if (!f.sound) return Solution{};
  const double perlift = 1.0 / clalpha();  // radians of angle per unit CL
  Solution solution = solutionof(f, combined(perlift, f.columns.perradian, std::vector<double>(f.columns.perradian.size())),
                                 perlift / radian, std::vector<double>(f.wing.controls.size(), 0.0));
  solution.additional = true;
  return solution;
}

}  // namespace vortlinwing
