// The least-squares sine series of a loading whose number of terms the data
// choose by leave-one-out cross-validation, not the deck.
//
// It is fitted at the loading's places (places.hpp), a symmetric loading's
// folded onto one half span, each place's load the mean of its stations'.
// The columns sin(n theta_i) (odd n for a symmetric loading, all n
// otherwise) are made orthonormal one after another by Gram-Schmidt with one
// reorthogonalisation, q(1), q(2), ..., with the triangle R of the sines in
// their terms. The series of k terms is then the projection onto q(1..k):
// its residual r(k) = r(k-1) - q(k) (q(k) . ccl), and station i's leverage
// h_i(k) = h_i(k-1) + q_i(k)^2, so every count costs O(stations) more and
// the leave-one-out residual r_i(k) / (1 - h_i(k)) is had without refitting.
// The count chosen is the smallest whose mean squared leave-one-out
// residual is the least (within a floor of rounding); its coefficients solve
// R(1..k) x = (q(1..k) . ccl).
//
// At most min(stations - 1, 2/3 stations, 128) terms, fewer where the
// sines turn dependent at the stations: the leave-one-out residual needs
// leverages below one, and past 128 terms the loadings of wings change CDi
// by less than their rounding (the tail of a rectangular wing's series at
// 128 terms is below 1e-9 of its CDi).
#pragma once

#include <Eigen/Dense>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "precisefit/places.hpp"

namespace vortlinprecise {

struct SeriesBasis {
  Places places;
  Eigen::MatrixXd q;                  // stations x terms, orthonormal columns
  Eigen::MatrixXd r;                  // terms x terms, upper triangular
  Eigen::MatrixXd inflation;          // 1 / (1 - h_i(k)); infinite where h_i(k) is one
  double span = 1.0;
  double aspectratio = 1.0;
  bool symmetric = true;
};

struct ChosenSeries {
  double cl = 0.0;
  double cd = 0.0;
  std::int32_t terms = 0;
  std::vector<double> coeff;  // its terms coefficients, in the series convention
};

// The largest count the series may take at this many places.
std::int32_t mostterms(std::size_t places);

// The basis at the given stations (indices into y); y within the tips.
SeriesBasis seriesbasis(std::span<const double> y, std::span<const std::size_t> stations,
                        double span, double sref, bool symmetric);

// The series of the loads chosen by cross-validation, with its CL and CDi.
ChosenSeries chosenseries(const SeriesBasis& basis, std::span<const double> ccl);

}  // namespace vortlinprecise
