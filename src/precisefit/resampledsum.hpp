// The Trefftz-plane sum of a loading resampled at many cosine-spaced points,
// right on any station spacing.
//
// The strip sum at the stations themselves (trefftzsum.hpp) converges as
// the square of the spacing on cosine stations but slowly on even ones (the
// elliptic loading's CDi -2.8 % at 40): the outer strips miss the square
// root the load falls by at each tip. A wing's loading is
//   ccl = sin(theta) g(theta),  theta = arccos(2y/span),
// with g smooth up to the tips and even about each of them, as every sine
// series' g = sum c(n) sin(n theta) / sin(theta) is (and about the root for
// a symmetric loading). g at the places is interpolated in theta by a cubic
// spline through the places and their mirror images across the tips (and
// across the root of a mirrored half span), so its slope is zero there; the
// loading sin(theta) g(theta) is resampled at cosine-spaced points, where the
// strip sum is accurate (the elliptic loading's CDi -0.013 % at 40 points,
// -0.003 % at 80), and summed there.
//
// Straight lines in theta between the same points (g flat beyond the
// outermost place) give a second loading through the same loads. On a
// smooth loading the two sums agree closely; where the loading between the
// stations is in doubt, a kink between two stations, they part, and both the
// spline and the series round the kink off alike, so only this spread tells
// it (loadingvalues.cpp).
//
// Beyond the outermost place the spline takes g flat to the tip, as a
// wing's is. Where g rises toward the tip between the two outermost places,
// the stations leave that in doubt: a third loading takes g in the gap
// between the outermost place and the tip as the power of the distance to
// the tip through those two places, between flat (power 0) and a loaded tip
// (power -1); (1 - eta^2)^(1/4) has power -1/2.
//
// Places at a tip are left out of the interpolant: g is 0/0 there, or the
// tip is loaded and g grows without bound, where the plain sum is taken.
// Both loadings are linear in the loads: everything but the loads is made
// once, and a loading then costs O(places + points^2).
#pragma once

#include <Eigen/Dense>
#include <vector>

#include "precisefit/places.hpp"
#include "precisefit/trefftzsum.hpp"

namespace vortlinprecise {

// The cosine-spaced points a loading is resampled at, and their strip sum.
struct FineSum {
  TrefftzSum sum;        // at the points, in the order of its places
  Eigen::VectorXd sine;  // sin(theta) of each of its places
  Eigen::VectorXd theta;
};

// The points for a loading of the given places: 2 a place on a half span,
// between 64 and 512 a half span; on the whole span, or mirrored.
FineSum finesum(Eigen::Index halfspanplaces, double span, double sref, bool folded);

// One resampling point's spline: g there = a g(j0) + b g(j1) + ca m(j0) + cb
// m(j1), m the spline's second derivatives at the nodes; the weights carry
// sin(theta) of the point.
struct PointWeights {
  Eigen::Index left = 0, right = 0;  // nodes
  double a = 0.0, b = 0.0, ca = 0.0, cb = 0.0;
};

// The gap between a tip and the outermost place: the two outermost nodes,
// their angles from the tip, and the resampling points in the gap with
// log(their angle from the tip / the outermost node's).
struct TipGap {
  Eigen::Index outer = -1, inner = -1;
  double outerangle = 0.0, innerangle = 0.0;
  std::vector<Eigen::Index> points;
  Eigen::VectorXd logangle;
};

// The interpolant of g through the places of one set of stations inside
// the tips.
struct Resampling {
  std::vector<Eigen::Index> place;  // each node's place, theta ascending
  Eigen::VectorXd inversesine;      // 1 / sin(theta) at each node
  // The spline's second derivatives solve a tridiagonal system: its rows
  // relate node k to its neighbours, mirror images folded onto their nodes.
  std::vector<Eigen::Index> before, after;  // each node's neighbours
  Eigen::VectorXd below, above;             // their distances in theta
  Eigen::VectorXd sub, super, pivot;        // the system, eliminated
  std::vector<PointWeights> points;         // at each fine place
  std::vector<TipGap> tips;                 // one a tip of the fine points
  // Through fewer than three places a spline says nothing of the loading's
  // shape between them (through one it is the elliptic loading, as the
  // series through one is): the plain sum's spread from the series is the
  // honest measure there.
  bool usable() const { return place.size() >= 3; }
};

Resampling resampling(const Places& places, double span, const FineSum& fine);

struct ResampledSums {
  double cl = 0.0, cd = 0.0;              // through the spline
  double linearcl = 0.0, linearcd = 0.0;  // through straight lines
  double tipcl = 0.0, tipcd = 0.0;        // g in the tip gaps as a power
};

// The sums of the place loads resampled; the resampling usable.
ResampledSums resampledsums(const Resampling& r, const FineSum& fine,
                            const Eigen::VectorXd& placeloads);

}  // namespace vortlinprecise
