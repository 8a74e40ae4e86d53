// TEMPORARY: a crude stand-in for the loading's own values, so that the
// checker builds and its tests run until the double-precision library has
// the real ones. A least-squares sine series of a fixed number of terms on
// every station and on every other; the interval is their spread.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "vortlin/loadingvalues.hpp"
#include "vortlin/precisefit.hpp"

namespace vortlinprecise {

namespace {

// A third of the station count, rounded down and held between 1 and 12: 2 points give 1 term, 20
// give 6, 60 give 12.
std::int32_t stubterms(std::size_t points) {
  return static_cast<std::int32_t>(std::clamp<std::size_t>(points / 3, 1, 12));
}

LoadingEstimate seriesestimate(const Loading& loading, std::int32_t terms) {
  const PreciseFit fit = precisefit(loading, terms);
  return {fit.cl, fit.cdi};
}

// A station counts as a tip once it lies at or beyond the half span. Its load is measured against
// the largest magnitude in the table, so the test does not depend on the loading's scale, and the
// strict comparison makes an all-zero loading return false.
bool loadedtip(const Loading& loading) {
  double largest = 0.0;
  for (double c : loading.ccl) largest = std::max(largest, std::abs(c));
  for (std::size_t i = 0; i < loading.y.size(); ++i) {
    if (std::abs(2.0 * loading.y[i] / loading.span) >= 1.0 &&
        std::abs(loading.ccl[i]) > 1e-3 * largest) {
      return true;
    }
  }
  return false;
}

}  // namespace

LoadingValues loadingvalues(const Loading& loading) {
  LoadingValues v;
  if (loading.y.size() != loading.ccl.size() || loading.y.empty()) return v;
  std::vector<double> y, ccl;
  // Even indices only: the first station is always kept, the last only when the count is odd, so 7
  // points leave 4.
  for (std::size_t i = 0; i < loading.y.size(); i += 2) {
    y.push_back(loading.y[i]);
    ccl.push_back(loading.ccl[i]);
  }
  const Loading half{y, ccl, loading.span, loading.sref, loading.symmetric};
  const std::int32_t terms = stubterms(loading.y.size());
  v.series = seriesestimate(loading, terms);
  // The thinned fit gets terms to suit its fewer stations: with 20 points the full fit uses 6 and
  // this one 3.
  v.serieshalf = seriesestimate(half, std::min(terms, stubterms(y.size())));
  v.trefftz = v.series;
  v.trefftzhalf = v.serieshalf;
  v.seriesterms = terms;
  v.cl = v.series.cl;
  v.cd = v.series.cd;
  const double aspectratio = loading.span * loading.span / loading.sref;
  v.e = spanefficiency(v.cl, v.cd, aspectratio);
  // The added fraction of the value keeps the interval open when both fits agree. With cl 0.5 and
  // 0.498 the spread is 0.002 + 0.00005, giving 0.49795 to 0.50205.
  const double clspread = std::abs(v.series.cl - v.serieshalf.cl) + 1e-4 * std::abs(v.cl);
  const double cdspread = std::abs(v.series.cd - v.serieshalf.cd) + 1e-3 * std::abs(v.cd);
  v.clinterval = {v.cl - clspread, v.cl + clspread};
  v.cdinterval = {v.cd - cdspread, v.cd + cdspread};
  v.tiploaded = loadedtip(loading);
  return v;
}

struct LoadingEstimator::Operators {
  std::vector<double> y;
  double span = 1.0;
  double sref = 1.0;
  bool symmetric = true;
};

// The stations are copied, so the caller's array may go away afterwards. Copies of an estimator
// share this one constant block, and a moved-from estimator holds none until it is assigned again.
LoadingEstimator::LoadingEstimator(std::span<const double> y, double span, double sref,
                                   bool symmetric)
    : operators(std::make_shared<const Operators>(
          Operators{std::vector<double>(y.begin(), y.end()), span, sref, symmetric})) {}
LoadingEstimator::~LoadingEstimator() = default;
LoadingEstimator::LoadingEstimator(const LoadingEstimator&) = default;
LoadingEstimator& LoadingEstimator::operator=(const LoadingEstimator&) = default;
LoadingEstimator::LoadingEstimator(LoadingEstimator&&) noexcept = default;
LoadingEstimator& LoadingEstimator::operator=(LoadingEstimator&&) noexcept = default;

LoadingValues LoadingEstimator::values(std::span<const double> ccl) const {
  // Loads pair with the stored stations by index, so another count yields default values. Nothing
  // is kept between calls: each one runs both fits again.
  if (ccl.size() != operators->y.size()) return {};
  return loadingvalues({operators->y, ccl, operators->span, operators->sref, operators->symmetric});
}

}  // namespace vortlinprecise
