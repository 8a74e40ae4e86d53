// The Trefftz-plane sum of a loading resampled at cosine-spaced points
// (resampledsum.hpp).
#include "precisefit/resampledsum.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace vortlinprecise {

namespace {

using std::numbers::pi;

// Resampling points a place on a half span, and their least and most. The
// strip sum at n points misses the elliptic loading's CDi by 0.013 % (40 /
// n)^2, a quarter of the plain sum's at cosine stations with 2 a place (4
// a place narrowed no interval measured by more than 0.005 % of CDi); a
// loading costs a few products with the points' n x n form.
constexpr Eigen::Index pointsaplace = 2;
constexpr Eigen::Index leastpoints = 64;
constexpr Eigen::Index mostpoints = 512;

double angle(double y, double span) { return std::acos(std::clamp(2.0 * y / span, -1.0, 1.0)); }

// The nodes on either side of a point: two neighbouring nodes, or beyond the
// outermost a node and its mirror image; from and to in theta.
struct Bracket {
  Eigen::Index left = 0, right = 0;
  double from = 0.0, to = 0.0;
};

Bracket bracket(const Resampling& r, const std::vector<double>& node, double theta) {
  const auto n = static_cast<Eigen::Index>(node.size());
  const auto below =
      static_cast<Eigen::Index>(std::upper_bound(node.begin(), node.end(), theta) - node.begin());
  if (below == 0) return {0, 0, node[0] - r.below(0), node[0]};
  if (below == n) {
    return {n - 1, r.after[static_cast<std::size_t>(n - 1)], node.back(),
            node.back() + r.above(n - 1)};
  }
  const auto k = static_cast<std::size_t>(below);
  return {below - 1, below, node[k - 1], node[k]};
}

// Adds v to row k's coefficient of node j: one of its neighbours or itself.
void add(Resampling& r, Eigen::VectorXd& diagonal, Eigen::Index k, Eigen::Index j, double v) {
  if (j == k) {
    diagonal(k) += v;
  } else if (j == k - 1) {
    r.sub(k) += v;
  } else {
    r.super(k) += v;
  }
}

// The system of the spline's second derivatives m: at node k
//   below m(before) + 2 (below + above) m(k) + above m(after)
//     = 6 ((g(after) - g(k)) / above - (g(k) - g(before)) / below),
// eliminated once (it is diagonally dominant, so no pivoting).
void makesystem(Resampling& r, const std::vector<double>& node, double end) {
  const auto n = static_cast<Eigen::Index>(node.size());
  r.before.resize(node.size());
  r.after.resize(node.size());
  r.below.resize(n);
  r.above.resize(n);
  for (Eigen::Index k = 0; k < n; ++k) {
    const auto s = static_cast<std::size_t>(k);
    // Node 0's neighbour below is its own image across the tip.
    r.before[s] = k == 0 ? 0 : k - 1;
    r.below(k) = k == 0 ? 2.0 * node[0] : node[s] - node[s - 1];
    if (k + 1 < n) {
      r.after[s] = k + 1;
      r.above(k) = node[s + 1] - node[s];
    } else if (node[s] == end) {
      // A node on the root of a mirrored half span: its neighbour above is
      // the image of the one below.
      r.after[s] = n > 1 ? k - 1 : k;
      r.above(k) = r.below(k);
    } else {
      r.after[s] = k;  // its own image across the far end
      r.above(k) = 2.0 * (end - node[s]);
    }
  }
  Eigen::VectorXd diagonal = Eigen::VectorXd::Zero(n);
  r.sub = Eigen::VectorXd::Zero(n);
  r.super = Eigen::VectorXd::Zero(n);
  for (Eigen::Index k = 0; k < n; ++k) {
    const auto s = static_cast<std::size_t>(k);
    add(r, diagonal, k, r.before[s], r.below(k));
    add(r, diagonal, k, k, 2.0 * (r.below(k) + r.above(k)));
    add(r, diagonal, k, r.after[s], r.above(k));
  }
  r.pivot.resize(n);
  r.pivot(0) = diagonal(0);
  for (Eigen::Index k = 1; k < n; ++k) {
    r.sub(k) /= r.pivot(k - 1);
    r.pivot(k) = diagonal(k) - r.sub(k) * r.super(k - 1);
  }
}

void makeweights(Resampling& r, const std::vector<double>& node, const FineSum& fine) {
  const Eigen::Index points = fine.theta.size();
  r.points.resize(static_cast<std::size_t>(points));
  for (Eigen::Index q = 0; q < points; ++q) {
    const Bracket i = bracket(r, node, fine.theta(q));
    const double h = i.to - i.from;
    const double a = (i.to - fine.theta(q)) / h, b = (fine.theta(q) - i.from) / h;
    const double sine = fine.sine(q);
    r.points[static_cast<std::size_t>(q)] = {i.left,
                                             i.right,
                                             sine * a,
                                             sine * b,
                                             sine * (a * a * a - a) * h * h / 6.0,
                                             sine * (b * b * b - b) * h * h / 6.0};
  }
}

// The tip gaps of the fine points: at theta 0, and at pi on the whole span.
void maketipgaps(Resampling& r, const std::vector<double>& node, const FineSum& fine, bool folded) {
  const auto n = static_cast<Eigen::Index>(node.size());
  if (n < 2) return;
  for (const bool far : {false, true}) {
    if (far && folded) break;
    TipGap tip;
    const auto fromtip = [far](double theta) { return far ? pi - theta : theta; };
    tip.outer = far ? n - 1 : 0;
    tip.inner = far ? n - 2 : 1;
    tip.outerangle = fromtip(node[static_cast<std::size_t>(tip.outer)]);
    tip.innerangle = fromtip(node[static_cast<std::size_t>(tip.inner)]);
    std::vector<double> logangle;
    for (Eigen::Index q = 0; q < fine.theta.size(); ++q) {
      const double angle = fromtip(fine.theta(q));
      if (angle < tip.outerangle) {
        tip.points.push_back(q);
        logangle.push_back(std::log(angle / tip.outerangle));
      }
    }
    tip.logangle = Eigen::Map<const Eigen::VectorXd>(logangle.data(),
                                                     static_cast<Eigen::Index>(logangle.size()));
    r.tips.push_back(std::move(tip));
  }
}

// The power of the angle from the tip that g follows between the two
// outermost nodes, if it rises toward the tip: in [-1, 0], 0 where it does
// not rise or changes sign.
double tippower(const TipGap& tip, const Eigen::VectorXd& g) {
  const double ratio = g(tip.outer) / g(tip.inner);
  if (!(ratio > 1.0) || !std::isfinite(ratio)) return 0.0;
  return std::max(-1.0, std::log(ratio) / std::log(tip.outerangle / tip.innerangle));
}

Eigen::VectorXd secondderivatives(const Resampling& r, const Eigen::VectorXd& g) {
  const Eigen::Index n = g.size();
  Eigen::VectorXd m(n);
  for (Eigen::Index k = 0; k < n; ++k) {
    const auto s = static_cast<std::size_t>(k);
    m(k) = 6.0 * ((g(r.after[s]) - g(k)) / r.above(k) - (g(k) - g(r.before[s])) / r.below(k));
  }
  for (Eigen::Index k = 1; k < n; ++k) m(k) -= r.sub(k) * m(k - 1);
  m(n - 1) /= r.pivot(n - 1);
  for (Eigen::Index k = n - 1; k-- > 0;) m(k) = (m(k) - r.super(k) * m(k + 1)) / r.pivot(k);
  return m;
}

}  // namespace

FineSum finesum(Eigen::Index halfspanplaces, double span, double sref, bool folded) {
  const Eigen::Index points = std::clamp(pointsaplace * halfspanplaces, leastpoints, mostpoints);
  const double step = pi / (2.0 * static_cast<double>(points));
  std::vector<double> y;
  for (Eigen::Index m = 0; m < points; ++m) {
    y.push_back(0.5 * span * std::cos((static_cast<double>(m) + 0.5) * step));
  }
  // The left half the exact mirror of the right, as a mirrored half span's.
  if (!folded) {
    for (Eigen::Index m = 0; m < points; ++m) y.push_back(-y[static_cast<std::size_t>(m)]);
  }
  std::vector<std::size_t> all(y.size());
  std::iota(all.begin(), all.end(), std::size_t{0});
  FineSum fine;
  fine.sum = trefftzsum(y, all, span, sref, folded);
  fine.theta = fine.sum.places.at.unaryExpr([span](double p) { return angle(p, span); });
  fine.sine = fine.theta.array().sin();
  return fine;
}

Resampling resampling(const Places& places, double span, const FineSum& fine) {
  Resampling r;
  const double end = places.folded ? pi / 2.0 : pi;
  std::vector<double> node;
  // Places ascend in y (in |y| where folded), so theta descends.
  for (Eigen::Index p = places.at.size(); p-- > 0;) {
    const double theta = angle(places.at(p), span);
    if (theta == 0.0 || theta == pi) continue;            // a tip: g is not formed
    if (!node.empty() && theta <= node.back()) continue;  // one angle after rounding
    node.push_back(theta);
    r.place.push_back(p);
  }
  if (node.empty()) return r;
  r.inversesine.resize(static_cast<Eigen::Index>(node.size()));
  for (std::size_t k = 0; k < node.size(); ++k) {
    r.inversesine(static_cast<Eigen::Index>(k)) = 1.0 / std::sin(node[k]);
  }
  makesystem(r, node, end);
  makeweights(r, node, fine);
  maketipgaps(r, node, fine, places.folded);
  return r;
}

ResampledSums resampledsums(const Resampling& r, const FineSum& fine,
                            const Eigen::VectorXd& placeloads) {
  const auto n = static_cast<Eigen::Index>(r.place.size());
  Eigen::VectorXd g(n);
  for (Eigen::Index k = 0; k < n; ++k) {
    g(k) = placeloads(r.place[static_cast<std::size_t>(k)]) * r.inversesine(k);
  }
  const Eigen::VectorXd m = secondderivatives(r, g);
  const auto points = static_cast<Eigen::Index>(r.points.size());
  Eigen::VectorXd spline(points), linear(points);
  for (Eigen::Index q = 0; q < points; ++q) {
    const PointWeights& w = r.points[static_cast<std::size_t>(q)];
    linear(q) = w.a * g(w.left) + w.b * g(w.right);
    spline(q) = linear(q) + (w.ca * m(w.left) + w.cb * m(w.right));
  }
  ResampledSums sums;
  sums.cl = fine.sum.lift.dot(spline);
  sums.cd = spline.dot(fine.sum.drag * spline);
  sums.linearcl = fine.sum.lift.dot(linear);
  sums.linearcd = linear.dot(fine.sum.drag * linear);

  Eigen::VectorXd tipped = spline;
  bool rises = false;
  for (const TipGap& tip : r.tips) {
    const double power = tippower(tip, g);
    if (power == 0.0) continue;
    rises = true;
    for (Eigen::Index k = 0; k < tip.logangle.size(); ++k) {
      const Eigen::Index q = tip.points[static_cast<std::size_t>(k)];
      tipped(q) = fine.sine(q) * g(tip.outer) * std::exp(power * tip.logangle(k));
    }
  }
  sums.tipcl = rises ? fine.sum.lift.dot(tipped) : sums.cl;
  sums.tipcd = rises ? tipped.dot(fine.sum.drag * tipped) : sums.cd;
  return sums;
}

}  // namespace vortlinprecise
