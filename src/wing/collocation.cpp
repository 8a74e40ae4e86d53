#include "wing/collocation.hpp"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <optional>

#include "precisefit/normalequations.hpp"
#include "vortlin/precisefit.hpp"
#include "wing/iterative.hpp"
#include "wing/tables.hpp"

namespace vortlinwing {

namespace {

// Every collocation angle and every harmonic's multiple of it is a whole
// multiple of pi / unit: their sines come from one table, exactly periodic.
struct Grid {
  std::int64_t points = 0;
  std::int64_t unit = 0;  // theta(i) = i pi / unit
  bool symmetric = true;
  std::vector<double> sines;  // sin(m pi / unit), m = 0 .. 2 unit - 1

  Grid(std::int64_t n, bool sym) : points(n), unit(sym ? 2 * n : n + 1), symmetric(sym) {
    sines.resize(static_cast<std::size_t>(2 * unit));
    for (std::int64_t m = 0; m < 2 * unit; ++m)
      sines[static_cast<std::size_t>(m)] =
          std::sin(std::numbers::pi * static_cast<double>(m) / static_cast<double>(unit));
  }
  double theta(std::int64_t i) const {
    return std::numbers::pi * static_cast<double>(i) / static_cast<double>(unit);
  }
  std::int64_t harmonic(std::int64_t j) const { return vortlinprecise::harmonic(symmetric, j); }
  // sin(n(j) theta(i)), i and j from 1.
  double sine(std::int64_t i, std::int64_t j) const {
    return sines[static_cast<std::size_t>((harmonic(j) * i) % (2 * unit))];
  }
};

// mu = a0 c / (4 span) and mu times each incidence, at a collocation point.
struct PointValues {
  double mu = 0.0;
  double ownincidence = 0.0;
  std::vector<double> controlincidence;

  void add(const Wing& wing, double y, Side side, double weight) {
    const Section section = sectionat(wing, y, side);
    const double share = weight * section.liftslope * section.chord / (4.0 * wing.span);
    mu += share;
    ownincidence += share * section.incidence;
    for (std::size_t k = 0; k < wing.controls.size(); ++k)
      controlincidence[k] += share * section.controlincidence[k];
  }
};

// A point whose cell (half a spacing either side, in theta) holds none of
// the wing's jumps takes the wing's values there, which keeps the spectral
// accuracy of a smooth wing. A cell that holds a jump takes the mean over
// the cell, each piece between jumps by its value at its middle and its
// share of the cell: the jump then moves the equations as it moves within
// the cell, not by whole cells, so that the series converges as the
// spacing at a jump, not in steps of it. A point on a jump takes the mean
// of its two sides.
PointValues pointvalues(const Wing& wing, const Grid& grid, std::int64_t i,
                        const std::vector<double>& jumpangles) {
  PointValues values;
  values.controlincidence.assign(wing.controls.size(), 0.0);
  const double theta = grid.theta(i);
  const double half = 0.5 * std::numbers::pi / static_cast<double>(grid.unit);
  const double reach = grid.symmetric ? std::numbers::pi / 2 : std::numbers::pi;
  const double lo = std::max(0.0, theta - half), hi = std::min(reach, theta + half);
  std::vector<double> edges = {lo};
  for (const double jump : jumpangles)
    if (jump > lo && jump < hi) edges.push_back(jump);
  const auto yat = [&](double angle) { return 0.5 * wing.span * std::cos(angle); };
  if (edges.size() == 1) {
    values.add(wing, yat(theta), Side::before, 0.5);
    values.add(wing, yat(theta), Side::after, 0.5);
    return values;
  }
  edges.push_back(hi);
  for (std::size_t k = 1; k < edges.size(); ++k) {
    const double weight = (edges[k] - edges[k - 1]) / (hi - lo);
    values.add(wing, yat(0.5 * (edges[k] + edges[k - 1])), Side::mean, weight);
  }
  return values;
}

// The angles of the wing's jumps inside the span; over the whole span, a
// symmetric wing's mirrored too.
std::vector<double> jumpangles(const Wing& wing, bool wholespan) {
  std::vector<double> angles;
  for (const double y : jumps(wing))
    if (std::fabs(y) < wing.span / 2 && !(wing.symmetric && y == 0.0)) {
      angles.push_back(std::acos(2.0 * y / wing.span));
      if (wing.symmetric && wholespan) angles.push_back(std::numbers::pi - angles.back());
    }
  std::sort(angles.begin(), angles.end());
  return angles;
}

// mu, sin theta and the right-hand sides at the grid's points.
struct PointTable {
  Eigen::VectorXd mu;
  Eigen::VectorXd sine;
  Eigen::MatrixXd rhs;  // the angle, the wing's own incidence, each control
};

PointTable pointtable(const Wing& wing, const Grid& grid) {
  const auto n = static_cast<Eigen::Index>(grid.points);
  const auto ncontrols = static_cast<Eigen::Index>(wing.controls.size());
  PointTable table{Eigen::VectorXd(n), Eigen::VectorXd(n), Eigen::MatrixXd(n, 2 + ncontrols)};
  const std::vector<double> angles = jumpangles(wing, !grid.symmetric);
  for (Eigen::Index row = 0; row < n; ++row) {
    const double s = std::sin(grid.theta(row + 1));
    const PointValues values = pointvalues(wing, grid, row + 1, angles);
    table.mu[row] = values.mu;
    table.sine[row] = s;
    table.rhs(row, 0) = values.mu * s;
    table.rhs(row, 1) = values.ownincidence * s;
    for (Eigen::Index k = 0; k < ncontrols; ++k)
      table.rhs(row, 2 + k) = values.controlincidence[static_cast<std::size_t>(k)] * s;
  }
  return table;
}

// LU with partial pivoting, once for all the right-hand sides: LAPACK's on
// large systems, where its threads and kernels are many times Eigen's,
// Eigen's on small ones and where LAPACK is not there.
Eigen::MatrixXd factorised(Eigen::MatrixXd matrix, Eigen::MatrixXd rhs) {
  constexpr Eigen::Index large = 256;
  if (matrix.rows() >= large) {
    if (auto solved = vortlinprecise::solvesquare(matrix, rhs)) return *std::move(solved);
  }
  return Eigen::PartialPivLU<Eigen::MatrixXd>(matrix).solve(rhs);
}

Eigen::MatrixXd solvedirectly(const Wing& wing, std::int64_t points) {
  const Grid grid(points, wing.symmetric);
  const PointTable table = pointtable(wing, grid);
  const auto n = static_cast<Eigen::Index>(points);
  Eigen::MatrixXd matrix(n, n);
  for (Eigen::Index row = 0; row < n; ++row)
    for (Eigen::Index col = 0; col < n; ++col)
      matrix(row, col) = grid.sine(row + 1, col + 1) *
                         (table.mu[row] * static_cast<double>(grid.harmonic(col + 1)) + table.sine[row]);
  return factorised(std::move(matrix), table.rhs);
}

// Over the whole span, a symmetric wing on the mirrored points: its odd
// harmonics are the solution, its even ones zero to rounding.
std::optional<Eigen::MatrixXd> solvewholespan(const Wing& wing, std::int64_t points) {
  const std::int64_t whole = wing.symmetric ? 2 * points - 1 : points;
  const PointTable table = pointtable(wing, Grid(whole, false));
  auto coeff = solvebytransforms(table.mu, table.sine, table.rhs);
  if (!coeff || !wing.symmetric) return coeff;
  Eigen::MatrixXd odd(points, coeff->cols());
  for (Eigen::Index j = 0; j < static_cast<Eigen::Index>(points); ++j) odd.row(j) = coeff->row(2 * j);
  return odd;
}

}  // namespace

Columns solvecolumns(const Wing& wing, std::int64_t points, Method method) {
  // Up to here a factorisation is quick; beyond, the transforms.
  const std::int64_t largestdirect = wing.symmetric ? 512 : 1023;
  std::optional<Eigen::MatrixXd> transformed;
  if (method == Method::transforms || (method == Method::automatic && points > largestdirect))
    transformed = solvewholespan(wing, points);
  // Where the transforms did not settle, a factorisation, unless its matrix
  // would be too large to hold: then not-a-number, and no convergence.
  constexpr std::int64_t largestfactorised = 4096;
  if (!transformed && method != Method::factorisation && points > largestfactorised) {
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    transformed = Eigen::MatrixXd::Constant(points, 2 + static_cast<Eigen::Index>(wing.controls.size()), nan);
  }
  const Eigen::MatrixXd solved = transformed ? *std::move(transformed) : solvedirectly(wing, points);
  const auto column = [&](Eigen::Index k) {
    return std::vector<double>(solved.col(k).begin(), solved.col(k).end());
  };
  Columns columns;
  columns.points = points;
  columns.perradian = column(0);
  columns.own = column(1);
  for (Eigen::Index k = 2; k < solved.cols(); ++k) columns.controls.push_back(column(k));
  return columns;
}

}  // namespace vortlinwing
