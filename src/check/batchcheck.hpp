// The checks of many loadings at the same stations: for each loading the
// loading's own values, the double-precision fit and the verdict, each bit
// for bit what compare() gives the deck of those stations and that loading,
// the verdict made by judge() itself.
//
// What depends on the stations alone is made once, at the first check: the
// estimator of the loading's own values and the sines of the report's series
// at the stations. The report's fits come from the caller, as the batch fit
// of vortlin/factorised.hpp makes them (bit for bit singlefit() of each
// deck). The advice is not searched: it fits changed decks one by one.
//
// Nothing throws; a check that could not have its memory says so.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "check/comparison.hpp"
#include "deck/processcommands.hpp"
#include "vortlin/loadingvalues.hpp"

namespace vortlincheck {

// The report's fits of count loadings: loading k's coefficients are
// coeff[k * terms .. (k + 1) * terms), its CL and CD cl[k] and cd[k].
struct ReportFits {
  std::span<const float> coeff;
  std::span<const float> cl;
  std::span<const float> cd;
  float condition = 0.0f;  // the estimate every loading shares
};

// One loading's check.
struct RowCheck {
  double singleresidual = 0.0;  // the report's series' largest miss at the loads
  vortlinprecise::LoadingValues loading;
  double exactcl = 0.0;  // the double-precision fit's CL and CDi, certified or not
  double exactcd = 0.0;
  Certification exact;
  Verdict verdict;
  std::string text;  // verdicttext(verdict)
};

class BatchCheck {
 public:
  // The stations, span, area, terms and symmetry of a deck; its loads are
  // not looked at.
  explicit BatchCheck(vortlin::DeckRecord stations);
  ~BatchCheck();

  const vortlin::DeckRecord& stations() const { return stations_; }

  // The checks of count = out.size() loadings given row after row in loads,
  // loads[k * points + i] being loading k's load at station i, with their
  // report's fits, on up to threads threads (0: the default count). False,
  // with out unspecified, when the sizes do not agree or memory could not be
  // had. Safe to call from several threads at once.
  bool check(std::span<const float> loads, const ReportFits& reports, double tolerance,
             std::int32_t threads, std::span<RowCheck> out) const;

  // What depends on the stations alone, for the check's own use.
  struct Parts;

 private:
  std::shared_ptr<const Parts> parts() const;

  vortlin::DeckRecord stations_;
  mutable std::mutex lock_;
  mutable std::shared_ptr<const Parts> parts_;
};

}  // namespace vortlincheck
