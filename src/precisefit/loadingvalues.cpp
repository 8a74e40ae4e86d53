// The loading's own CL, CDi and span efficiency, with the interval from the
// station spacing (vortlin/loadingvalues.hpp).
//
// Four estimates: the Trefftz-plane sum T and the cross-validated series S
// on every station, T2 and S2 on every other one. T is the strip sum of the
// loading resampled through a spline of ccl / sin(theta) (resampledsum.hpp),
// right on any spacing; where a tip is loaded that spline does not hold and
// T is the strip sum at the stations, as it is through fewer than three
// places. The value is S: exact on a finite sine series, and on the smooth
// loadings measured as close as T or closer. The interval is S -+ d with
//   d = |S - T| + |S2 - T2| + |S - S2| + |T - T2| + |T - TL| + |T - TP|,
// the perimeter of the four and the spread of T against the same loads
// through straight lines (TL) and with the tip gaps as powers (TP): each
// side alone misses on some loading (the two methods can err the same way,
// and every other station is a spacing of another family, not just a
// coarser one); on a kink between two stations the spline and the series
// round it off alike, which only the straight lines tell, and between the
// outermost station and a tip only TP allows a g that grows there. The sum
// bounded every loading measured with the error at most 0.67 d
// (docs/reference/loading.md). CDi is no less than the elliptic loading's
// of the least |CL| in its interval.
//
// Every other station keeps the outermost: on a half span the tip station
// and every other one inward, on the whole span both end stations. The tips
// are where both estimates are least sure; a half set without its tip
// station would lose a piece of the span and measure that, not the spacing.
#include "vortlin/loadingvalues.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <numeric>
#include <vector>

#include "precisefit/chosenseries.hpp"
#include "precisefit/resampledsum.hpp"
#include "precisefit/trefftzsum.hpp"

namespace vortlinprecise {

namespace {

// A load on a tip station above this fraction of the largest load is a
// loaded tip (below it, the rounding of a program that wrote a zero).
constexpr double tipstationload = 1e-3;
// Without a tip station, the load at the tip is extrapolated in theta from
// the three outermost places through c0 + a theta + b theta^3: a tip that
// falls as sqrt(1 - eta) is odd in theta, so c0 comes out near zero, and a
// loaded tip shows its load. Above this fraction of the largest load the tip
// is loaded; below it, at few stations, the curvature of a real wing's
// loading is not told from a load (measured: docs/reference/loading.md).
constexpr double extrapolatedload = 0.2;
// The places on a half span the extrapolation needs.
constexpr Eigen::Index extrapolatedfrom = 6;

bool usablestations(std::span<const double> y, double span, double sref) {
  if (!(std::isfinite(span) && span > 0.0 && std::isfinite(sref) && sref > 0.0)) return false;
  return std::all_of(y.begin(), y.end(),
                     [span](double v) { return std::abs(2.0 * v / span) <= 1.0; });
}

// Every other station, keeping the outermost (see the top of the file).
std::vector<std::size_t> everyotherstation(std::span<const double> y, double span, bool symmetric) {
  std::vector<std::size_t> order(y.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::vector<std::size_t> kept;
  if (symmetric && onehalf(y, order, span)) {
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return std::abs(y[a]) > std::abs(y[b]); });
    for (std::size_t k = 0; k < order.size(); k += 2) kept.push_back(order[k]);
  } else {
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return y[a] < y[b]; });
    for (std::size_t k = 0; k < order.size(); k += 2) kept.push_back(order[k]);
    if (!order.empty() && order.size() % 2 == 0) kept.push_back(order.back());
  }
  std::sort(kept.begin(), kept.end());
  return kept;
}

LoadingValues notanumbervalues() { return LoadingValues{}; }

LoadingValues zerovalues() {
  LoadingValues v;
  v.cl = v.cd = v.e = 0.0;
  v.clinterval = {0.0, 0.0};
  v.cdinterval = {0.0, 0.0};
  v.trefftz = v.series = v.trefftzhalf = v.serieshalf = {0.0, 0.0};
  return v;
}

struct Resolution {
  TrefftzSum trefftz;
  SeriesBasis series;
};

Resolution resolution(std::span<const double> y, std::span<const std::size_t> stations,
                      double span, double sref, bool symmetric) {
  return {trefftzsum(y, stations, span, sref, symmetric),
          seriesbasis(y, stations, span, sref, symmetric)};
}

LoadingEstimate trefftzestimate(const TrefftzSum& sum, const Eigen::VectorXd& loads) {
  return {sum.lift.dot(loads), loads.dot(sum.drag * loads)};
}

// One tip's outermost three places, looking outward.
struct TipPlaces {
  Eigen::Index outer[3] = {-1, -1, -1};
  bool extrapolated = false;  // enough places to extrapolate the load to the tip
  double sign = 1.0;          // eta of a place, outward positive: sign * place / halfspan
};

TipPlaces tipplaces(Eigen::Index places, bool right, bool folded) {
  TipPlaces tip;
  tip.sign = right ? 1.0 : -1.0;
  for (Eigen::Index k = 0; k < 3 && k < places; ++k) tip.outer[k] = right ? places - 1 - k : k;
  tip.extrapolated = places >= (folded ? 1 : 2) * extrapolatedfrom;
  return tip;
}

bool loadedtip(const TipPlaces& tip, const Eigen::VectorXd& places, const Eigen::VectorXd& loads,
               double halfspan, double largest) {
  if (tip.outer[0] < 0 || !(largest > 0.0)) return false;
  const auto eta = [&](int k) { return tip.sign * places(tip.outer[k]) / halfspan; };
  if (eta(0) == 1.0) return std::abs(loads(tip.outer[0])) > tipstationload * largest;
  if (!tip.extrapolated || !(eta(2) > 0.0)) return false;
  Eigen::Matrix3d powers;
  Eigen::Vector3d outer;
  for (int k = 0; k < 3; ++k) {
    const double theta = std::acos(eta(k));
    powers.row(k) << 1.0, theta, theta * theta * theta;
    outer(k) = loads(tip.outer[k]);
  }
  const double attip = powers.partialPivLu().solve(outer)(0);
  return std::abs(attip) > extrapolatedload * largest;
}

Interval around(double value, double half) { return {value - half, value + half}; }

// The half width of the interval about S (the top of the file); tl and tt
// are T through straight lines and with the tip gaps as powers, T itself
// where the loading is not resampled.
double spread(const LoadingValues& v, const LoadingEstimate& tl, const LoadingEstimate& tt,
              double LoadingEstimate::*part) {
  const double s = v.series.*part, t = v.trefftz.*part;
  const double s2 = v.serieshalf.*part, t2 = v.trefftzhalf.*part;
  return std::abs(s - t) + std::abs(s2 - t2) + std::abs(s - s2) + std::abs(t - t2) +
         std::abs(t - tl.*part) + std::abs(t - tt.*part);
}

// Everything that depends on the stations alone.
struct Stations {
  bool usable = false;
  std::size_t count = 0;
  double halfspan = 0.5;
  double aspectratio = 1.0;
  Resolution all, half;
  TipPlaces right, left;
  FineSum fine;                      // the points every loading is resampled at
  Resampling allsampled, halfsampled;  // on every station, on every other one
};


void makestations(Stations& made, std::span<const double> y, double span, double sref,
                  bool symmetric) {
  made.count = y.size();
  made.usable = usablestations(y, span, sref);
  if (!made.usable || y.empty()) return;
  made.halfspan = 0.5 * span;
  made.aspectratio = span * span / sref;
  std::vector<std::size_t> every(y.size());
  std::iota(every.begin(), every.end(), std::size_t{0});
  made.all = resolution(y, every, span, sref, symmetric);
  made.half = resolution(y, everyotherstation(y, span, symmetric), span, sref, symmetric);
  const Eigen::Index places = made.all.trefftz.places.at.size();
  const bool folded = made.all.trefftz.places.folded;
  made.right = tipplaces(places, true, folded);
  if (!folded) made.left = tipplaces(places, false, folded);
  made.fine = finesum(folded ? places : (places + 1) / 2, span, sref, folded);
  made.allsampled = resampling(made.all.trefftz.places, span, made.fine);
  made.halfsampled = resampling(made.half.trefftz.places, span, made.fine);
}

// T and T2 resampled, with T through straight lines and with its tip gaps as
// powers; at the stations where a tip is loaded (or no place lies inside the
// tips).
struct TrefftzEstimates {
  LoadingEstimate all, half, linear, tip;
};

TrefftzEstimates trefftzestimates(const Stations& op, const Eigen::VectorXd& loads,
                                  const Eigen::VectorXd& halfloads, bool tiploaded) {
  if (tiploaded || !op.allsampled.usable() || !op.halfsampled.usable()) {
    const LoadingEstimate all = trefftzestimate(op.all.trefftz, loads);
    return {all, trefftzestimate(op.half.trefftz, halfloads), all, all};
  }
  const ResampledSums all = resampledsums(op.allsampled, op.fine, loads);
  const ResampledSums half = resampledsums(op.halfsampled, op.fine, halfloads);
  return {{all.cl, all.cd},
          {half.cl, half.cd},
          {all.linearcl, all.linearcd},
          {all.tipcl, all.tipcd}};
}

LoadingValues valuesof(const Stations& op, std::span<const double> ccl) {
  if (!op.usable || ccl.size() != op.count) return notanumbervalues();
  if (!std::all_of(ccl.begin(), ccl.end(), [](double v) { return std::isfinite(v); })) {
    return notanumbervalues();
  }
  if (op.count == 0) return zerovalues();

  LoadingValues v;
  const Eigen::VectorXd loads = placeloads(op.all.trefftz.places, ccl);
  const double largest = loads.cwiseAbs().maxCoeff();
  const Eigen::VectorXd& places = op.all.trefftz.places.at;
  v.tiploaded = loadedtip(op.right, places, loads, op.halfspan, largest) ||
                loadedtip(op.left, places, loads, op.halfspan, largest);

  const TrefftzEstimates trefftz =
      trefftzestimates(op, loads, placeloads(op.half.trefftz.places, ccl), v.tiploaded);
  v.trefftz = trefftz.all;
  v.trefftzhalf = trefftz.half;
  ChosenSeries series = chosenseries(op.all.series, ccl);
  const ChosenSeries serieshalf = chosenseries(op.half.series, ccl);
  v.series = {series.cl, series.cd};
  v.serieshalf = {serieshalf.cl, serieshalf.cd};
  v.seriesterms = series.terms;
  v.seriescoeff = std::move(series.coeff);

  v.cl = v.series.cl;
  v.cd = v.series.cd;
  v.clinterval = around(v.cl, spread(v, trefftz.linear, trefftz.tip, &LoadingEstimate::cl));
  v.cdinterval = around(v.cd, spread(v, trefftz.linear, trefftz.tip, &LoadingEstimate::cd));
  const double leastlift =
      v.clinterval.lo <= 0.0 && v.clinterval.hi >= 0.0
          ? 0.0
          : std::min(std::abs(v.clinterval.lo), std::abs(v.clinterval.hi));
  v.cdinterval.lo = std::max(v.cdinterval.lo, ellipticdrag(leastlift, op.aspectratio));
  v.e = v.cd > 0.0 ? spanefficiency(v.cl, v.cd, op.aspectratio) : 0.0;
  return v;
}

}  // namespace

struct LoadingEstimator::Operators : Stations {};

LoadingEstimator::LoadingEstimator(std::span<const double> y, double span, double sref,
                                   bool symmetric) {
  try {
    auto made = std::make_shared<Operators>();
    makestations(*made, y, span, sref, symmetric);
    operators = std::move(made);
  } catch (const std::bad_alloc&) {
    operators.reset();  // no memory for the operators: every value is not-a-number
  }
}

LoadingEstimator::~LoadingEstimator() = default;
LoadingEstimator::LoadingEstimator(const LoadingEstimator&) = default;
LoadingEstimator& LoadingEstimator::operator=(const LoadingEstimator&) = default;
LoadingEstimator::LoadingEstimator(LoadingEstimator&&) noexcept = default;
LoadingEstimator& LoadingEstimator::operator=(LoadingEstimator&&) noexcept = default;

LoadingValues LoadingEstimator::values(std::span<const double> ccl) const {
  if (!operators) return notanumbervalues();
  try {
    return valuesof(*operators, ccl);
  } catch (const std::bad_alloc&) {
    return notanumbervalues();
  }
}

LoadingValues loadingvalues(const Loading& loading) {
  if (loading.y.size() != loading.ccl.size()) return notanumbervalues();
  return LoadingEstimator(loading.y, loading.span, loading.sref, loading.symmetric)
      .values(loading.ccl);
}

}  // namespace vortlinprecise
