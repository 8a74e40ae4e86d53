// vortlinprecise: the Fourier sine-series fit of a span loading in double
// precision.
//
// It solves the same problem as the single-precision fit of vortlindrag, with
// the same series convention:
//   - theta = arccos(2 y / span) at each station;
//   - coefficient j (from 1) belongs to the harmonic n(j) = 2j - 1 for a
//     symmetric loading and n(j) = j otherwise;
//   - ccl(y) = 4 * span * sum over j of coeff(j) * sin(n(j) theta);
//   - among all series through every load, the one with the least
//     sum of w(j) coeff(j)^2, w(j) = n(j)^4 pi/2 (symmetric) or n(j)^4 pi.
// With u(j) = sqrt(w(j)) coeff(j) that is the minimum-norm solution u of the
// scaled system (S W^-1/2) u = ccl / (4 span), S(i, j) = sin(n(j) theta(i)).
// When no series passes through every load (fewer terms than points, a
// loaded station at a tip, two loads at one angle) the fit gives the
// minimum-norm least-squares series instead, and the largest residual says
// by how much it misses.
//
// Two solvers give that series. The normal equations (S W^-1 S^T) v = rhs,
// u = (S W^-1/2)^T v, factorised by Cholesky (LAPACK, loaded on first use)
// and refined twice, are fast on large systems; they are taken only when the
// stations give independent rows, the factor is well enough conditioned for
// refinement to converge and the refined series passes through every load.
// Otherwise (a loaded station at a tip, two stations at one angle, fewer
// terms than points, LAPACK not there) and on small systems a complete
// orthogonal decomposition (Eigen) gives the minimum-norm least-squares
// series. The condition number is that of S W^-1/2 in the 2-norm: from the
// Cholesky factor L (the largest singular value by power steps, the
// smallest from the largest eigenvalue of (L L^T)^-1), or from the singular
// values of the system itself. Large systems are built and solved on a
// quarter of the default count of threads (fitthreads below).
//
// Nothing here throws, reads or writes, nor changes the environment (the
// number of LAPACK's threads is set through its provider's own call, when it
// is loaded); bad input shows as not-a-number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "vortlin/series.hpp"

namespace vortlinprecise {

// Harmonic number of coefficient j, counted from 1 (vortlin/series.hpp).
using vortlin::harmonic;

// Weight of coefficient j in the minimised sum: n^4 pi/2 or n^4 pi.
double weight(bool symmetric, std::int64_t j);

// The loading a fit is made to: the load ccl(i) at station y(i). y and ccl
// must have the same length; otherwise the fit is not-a-number throughout.
struct Loading {
  std::span<const double> y;
  std::span<const double> ccl;
  double span = 1.0;
  double sref = 1.0;
  bool symmetric = true;
};

enum class Solver {
  automatic,        // the normal equations from 150 stations on where they are sound,
                    // else the decomposition (faster on small systems)
  normalequations,  // Cholesky of S W^-1 S^T with iterative refinement
  decomposition,    // complete orthogonal decomposition of S W^-1/2
};

struct PreciseFit {
  std::vector<double> coeff;              // nterms coefficients
  double aspectratio = 0.0;               // span^2 / sref
  double cl = 0.0;                        // pi AR coeff(1)
  double cdi = 0.0;                       // pi AR sum n(j) coeff(j)^2
  double e = 0.0;                         // CL^2 / (pi AR CDi)
  double largestresidual = 0.0;           // max |4 span (S u)(i) - ccl(i)| over the stations
  double condition = 0.0;                 // 2-norm condition number of S W^-1/2
  std::int64_t rank = 0;                  // numerical rank of S W^-1/2
  Solver solver = Solver::decomposition;  // the one that gave the coefficients
};

// Fit nterms coefficients (none when nterms <= 0) to the loading.
// Degenerate cases: no points gives zero coefficients and condition 1; no
// terms gives zero lift and drag and an infinite condition. A non-finite
// value, a span of zero or a station beyond a tip gives not-a-number
// coefficients, results, residual and condition, and rank 0. When memory
// cannot be had for the system, the same but with no coefficients.
// Solver::normalequations falls back to the decomposition where it is not
// sound, as automatic does; Solver::decomposition always decomposes.
PreciseFit precisefit(const Loading& loading, std::int32_t nterms,
                      Solver solver = Solver::automatic);

// precisefit for one of many loadings at the same stations (the checker's
// batches): the system, its decomposition and its normal equations' factor
// do not look at the loads, so they are made once for each set of stations
// (their exact bits), span, number of terms and symmetry, kept in a small
// cache of the process (about 8 (2 stations terms + stations^2) bytes a
// system, 128 MB in all, the least recently used let go first), and each
// loading is solved with them. Bit for bit the fit precisefit gives.
// Thread-safe.
PreciseFit sharedprecisefit(const Loading& loading, std::int32_t nterms,
                            Solver solver = Solver::automatic);

// The threads a fit of this many stations keeps busy (the automatic solver):
// a quarter of the default count (vortlindrag::defaultthreads: OMP_NUM_THREADS,
// else the processors) from 150 stations on, where the normal equations and
// their threads are taken, else one. A single-precision fit run beside it
// goes fastest on the others.
std::int32_t fitthreads(std::size_t stations);

// Lift and drag coefficients of a set of coefficients and the span
// efficiency that follows; no coefficients give CL = CDi = 0.
double liftcoefficient(std::span<const double> coeff, double aspectratio);
double induceddrag(std::span<const double> coeff, bool symmetric, double aspectratio);
double spanefficiency(double cl, double cdi, double aspectratio);

// Induced drag of the elliptic loading of lift coefficient cl:
// CL^2 / (pi AR), the least drag of any loading with that lift.
double ellipticdrag(double cl, double aspectratio);

// The loading the coefficients describe, at station y.
double seriesloading(std::span<const double> coeff, double span, bool symmetric, double y);

// seriesloading of many sets of coefficients at the same stations: the
// sines it takes at each station are made once, so the loading of a set is
// then a sum of products, bit for bit seriesloading at every station.
class SeriesAtStations {
 public:
  SeriesAtStations() = default;
  SeriesAtStations(std::span<const double> y, double span, bool symmetric, std::size_t terms);

  std::size_t stations() const { return stations_; }
  std::size_t terms() const { return terms_; }

  // The series of coeff (terms() of them) at every station, into at
  // (stations() of them); not-a-number throughout for other sizes.
  void loading(std::span<const double> coeff, std::span<double> at) const;

 private:
  std::size_t stations_ = 0;
  std::size_t terms_ = 0;
  double span_ = 1.0;
  std::vector<double> sines_;  // term after term: sines_[j * stations_ + i]
};

// The elliptic loading of lift coefficient cl at station y:
// 4 span c1 sqrt(1 - (2y/span)^2), c1 = CL / (pi AR); zero beyond the tips.
double ellipticloading(double cl, double span, double sref, double y);

}  // namespace vortlinprecise
