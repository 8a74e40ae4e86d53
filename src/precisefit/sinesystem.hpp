// The weighted sine system of a fit, shared by the fit and the loading's own
// values (loadingvalues.hpp).
#pragma once

#include <Eigen/Dense>
#include <cstdint>
#include <vector>

namespace vortlinprecise {

// Harmonics between fresh sines in a column of the system or a series: each
// turn from one harmonic to the next adds a rounding or two.
inline constexpr std::int32_t turnsbetweenrestarts = 32;

// S W^-1/2 at the stations' angles theta: column j holds sin(n(j) theta) /
// sqrt(w(j)), nterms columns.
Eigen::MatrixXd scaledsystem(const Eigen::VectorXd& theta, std::int32_t nterms, bool symmetric);

// The coefficients of a series in the scaled system's terms: coeff = W^-1/2 u.
std::vector<double> unscaled(const Eigen::VectorXd& u, bool symmetric);

}  // namespace vortlinprecise
