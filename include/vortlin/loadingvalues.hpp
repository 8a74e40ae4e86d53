// vortlinprecise: the loading's own lift, induced drag and span efficiency.
//
// The report's fit answers a narrower question than a user asks: it is the
// series through every point with the least n^4-weighted sum of squares,
// with the deck's number of terms. On the loadings real wings give (strip
// loads with the roughness of the program that made them, stations crowded
// at the tips, fewer terms than points) that series is often not the wing's
// loading at all. The values here depend on the loading alone, not on the
// deck's TERMS, and converge as stations are added:
//
//   - a Trefftz-plane sum: the loading as strips, each shedding its
//     trailing vortices at the strip edges, the downwash of those vortices
//     at the strips, as vortex-lattice programs take the induced drag; the
//     loading is first resampled at many cosine-spaced points through a
//     spline of ccl / sin(theta), so the sum is right on even stations as
//     on cosine ones (at the stations themselves where a tip is loaded);
//   - a least-squares sine series whose number of terms is chosen from the
//     data by cross-validation, not from the deck.
//
// Each is made again on every other station. The spread of the two, the
// change from leaving out every other station, and the change from taking
// the loading otherwise between the stations and at the tips give the
// interval that bounds each value. Same series convention, aspect ratio and coefficients
// as precisefit.hpp (CL = 1/sref * integral of ccl dy, CDi = 1/sref *
// integral of ccl * alpha_i dy).
//
// The method, the interval and what was measured: docs/reference/loading.md.
// No stations or zero loads give zero values and intervals [0, 0]. Nothing
// here throws, reads or writes; bad input (a station beyond a tip, a value
// not finite, a span or area not positive) shows as not-a-number.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "vortlin/precisefit.hpp"

namespace vortlinprecise {

// [lo, hi]: the range the loading's value lies in, from the station spacing.
struct Interval {
  double lo = std::numeric_limits<double>::quiet_NaN();
  double hi = std::numeric_limits<double>::quiet_NaN();
};

// One estimate of the loading's CL and CDi.
struct LoadingEstimate {
  double cl = std::numeric_limits<double>::quiet_NaN();
  double cd = std::numeric_limits<double>::quiet_NaN();
};

struct LoadingValues {
  double cl = std::numeric_limits<double>::quiet_NaN();  // the loading's own CL
  double cd = std::numeric_limits<double>::quiet_NaN();  // the loading's own CDi
  double e = std::numeric_limits<double>::quiet_NaN();   // CL^2 / (pi AR CDi); 0 without drag
  Interval clinterval;
  Interval cdinterval;
  // A tip's load does not fall to zero: in theory the induced drag of such a
  // loading is unbounded, and cd is the figure at this resolution, growing
  // as stations are added.
  bool tiploaded = false;
  // The two estimates on every station, and on every other station.
  LoadingEstimate trefftz;
  LoadingEstimate series;
  LoadingEstimate trefftzhalf;
  LoadingEstimate serieshalf;
  std::int32_t seriesterms = 0;  // the terms the cross-validation chose
  // That series' coefficients (seriesterms of them, in the convention of
  // precisefit.hpp): the loading's own series, for drawing it.
  std::vector<double> seriescoeff;
};

// The loading's own values; the deck's TERMS plays no part.
LoadingValues loadingvalues(const Loading& loading);

// loadingvalues for many loadings at the same stations: everything that
// depends on the stations alone is made once, at construction; values() of
// a loading is then a few products with it. Bit for bit loadingvalues().
// Safe to share between threads once made.
class LoadingEstimator {
 public:
  LoadingEstimator(std::span<const double> y, double span, double sref, bool symmetric);
  ~LoadingEstimator();
  LoadingEstimator(const LoadingEstimator&);
  LoadingEstimator& operator=(const LoadingEstimator&);
  LoadingEstimator(LoadingEstimator&&) noexcept;
  LoadingEstimator& operator=(LoadingEstimator&&) noexcept;

  // ccl must have as many loads as the estimator has stations; otherwise
  // every value is not-a-number.
  LoadingValues values(std::span<const double> ccl) const;

 private:
  struct Operators;
  std::shared_ptr<const Operators> operators;
};

}  // namespace vortlinprecise
