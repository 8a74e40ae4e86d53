#include "check/batchcheck.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "base/helperteam.hpp"
#include "base/threadpolicy.hpp"
#include "vortlin/series.hpp"

namespace vortlincheck {

namespace {

// Rows claimed at a time by a thread: each takes some tens of microseconds
// at a hundred stations.
constexpr std::int32_t rowsapart = 4;

}  // namespace

// What depends on the stations alone.
struct BatchCheck::Parts {
  vortlinprecise::LoadingEstimator estimator;
  vortlinprecise::SeriesAtStations series;
};

BatchCheck::BatchCheck(vortlin::DeckRecord stations) : stations_(std::move(stations)) {
  stations_.npts = static_cast<std::int32_t>(stations_.y.size());
  stations_.ccl.assign(stations_.y.size(), 0.0f);
}

BatchCheck::~BatchCheck() = default;

// Made at the first check, under the lock, and then shared; none when
// memory could not be had, so that a later check tries again.
std::shared_ptr<const BatchCheck::Parts> BatchCheck::parts() const {
  std::lock_guard<std::mutex> held(lock_);
  if (parts_) return parts_;
  try {
    const std::vector<double> y = todouble(stations_.y);
    auto made = std::make_shared<Parts>(Parts{
        vortlinprecise::LoadingEstimator(y, stations_.span, stations_.sref,
                                         vortlin::issymmetric(stations_.symloading)),
        vortlinprecise::SeriesAtStations(y, stations_.span,
                                         vortlin::issymmetric(stations_.symloading),
                                         static_cast<std::size_t>(std::max(stations_.nterms, 0)))});
    parts_ = std::move(made);
  } catch (const std::bad_alloc&) {
  }
  return parts_;
}

namespace {

// One thread's deck of the stations, its loads set row by row, and the
// room for a row's values in double.
struct RowWork {
  vortlin::DeckRecord deck;
  std::vector<double> loads;
  std::vector<double> coeff;
  std::vector<double> fitted;
};

// The report's series' largest miss at the deck's loads, as
// largestresidual() takes it: not-a-number where a miss is.
double largestmiss(const vortlinprecise::SeriesAtStations& series, RowWork& work) {
  series.loading(work.coeff, work.fitted);
  double largest = 0.0;
  for (std::size_t i = 0; i < work.fitted.size(); ++i) {
    const double miss = std::abs(work.fitted[i] - work.deck.ccl[i]);
    if (std::isnan(miss)) return miss;
    largest = std::max(largest, miss);
  }
  return largest;
}

// Row k's check, as compare() makes the deck's.
void checkrow(const BatchCheck::Parts& parts, std::span<const float> loads,
              const ReportFits& reports, double tolerance, std::size_t k, RowWork& work,
              RowCheck& out) {
  const std::size_t points = work.deck.y.size();
  const std::size_t terms = parts.series.terms();
  const auto row = loads.subspan(k * points, points);
  std::copy(row.begin(), row.end(), work.deck.ccl.begin());
  std::copy(row.begin(), row.end(), work.loads.begin());
  const auto coeff = reports.coeff.subspan(k * terms, terms);
  std::copy(coeff.begin(), coeff.end(), work.coeff.begin());

  SingleFit single;
  single.cl = reports.cl[k];
  single.cd = reports.cd[k];
  single.condition = reports.condition;
  out.singleresidual = largestmiss(parts.series, work);
  const vortlinprecise::PreciseFit precise = doublefit(work.deck);
  out.loading = parts.estimator.values(work.loads);
  out.exactcl = precise.cl;
  out.exactcd = precise.cdi;
  out.exact = certify(work.deck, precise);
  out.verdict = judge(work.deck, single, precise, out.loading, out.singleresidual, tolerance);
  out.text = verdicttext(out.verdict);
}

// The rows [first, last) on one thread; false when memory could not be had.
bool checkrows(const BatchCheck::Parts& parts, const vortlin::DeckRecord& stations,
               std::span<const float> loads, const ReportFits& reports, double tolerance,
               std::size_t first, std::size_t last, std::span<RowCheck> out) noexcept {
  try {
    RowWork work{stations, std::vector<double>(stations.y.size()),
                 std::vector<double>(parts.series.terms()),
                 std::vector<double>(stations.y.size())};
    for (std::size_t k = first; k < last; ++k) {
      checkrow(parts, loads, reports, tolerance, k, work, out[k]);
    }
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

bool BatchCheck::check(std::span<const float> loads, const ReportFits& reports, double tolerance,
                       std::int32_t threads, std::span<RowCheck> out) const {
  const std::size_t count = out.size();
  const std::size_t points = stations_.y.size();
  const auto terms = static_cast<std::size_t>(std::max(stations_.nterms, 0));
  if (loads.size() != count * points || reports.coeff.size() != count * terms ||
      reports.cl.size() != count || reports.cd.size() != count) {
    return false;
  }
  if (count == 0) return true;
  const std::shared_ptr<const Parts> made = parts();
  if (!made) return false;

  // The first row alone: its double fit makes the system and factorisation
  // the others share, which threads starting together would each make.
  if (!checkrows(*made, stations_, loads, reports, tolerance, 0, 1, out)) return false;
  const auto rest = static_cast<std::int32_t>(count - 1);
  if (rest == 0) return true;
  std::atomic<bool> complete{true};
  const auto share = [&](std::int32_t first, std::int32_t last) {
    if (!checkrows(*made, stations_, loads, reports, tolerance, static_cast<std::size_t>(first) + 1,
                   static_cast<std::size_t>(last) + 1, out)) {
      complete = false;
    }
  };
  try {
    // A thread for every rowsapart rows, the last part maybe fewer.
    base::HelperTeam team(base::threadsfor(rest + rowsapart - 1, rowsapart, threads));
    base::spreadover(team, rest, rowsapart, share);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return complete;
}

}  // namespace vortlincheck
