// The fits of a run, made in one place for every program: vortlin's main
// sequence, the Python package's fit() and report(), and vortlin-check.
//
// In order: the coefficients' array; the main fit (its condition estimate,
// and the coefficients of the report's table); the report's CL and CD; the
// one-call drag function's fit and its CD, taken from the main fit (see
// twofits.cpp). The first array that cannot be had stops the fits there, as
// it ends a run.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "vortlin/arrayfailure.hpp"
#include "vortlin/deck.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlinfits {

struct FitSettings {
  // The fits' Context fields: every kernel and thread count gives the same
  // bits (threads 0: the library's default count).
  vortlindrag::Kernel kernel = vortlindrag::Kernel::automatic;
  std::int32_t threads = 0;
  // The one-call drag function's fit too, as a run makes it; vortlin-check
  // wants the main fit alone.
  bool simplefit = true;
  // A run gives the coefficients' storage back once the CL and CD are known,
  // before the second fit obtains its arrays; a caller that wants them
  // afterwards keeps them.
  bool keepcoefficients = true;
  // Through the process's cache of factorised systems (vortlin/systemcache.hpp),
  // so that a loop of fits at the same stations pays for one factorisation:
  // the same bits and flags, but not the run's sequence of array requests,
  // which vortlin keeps by leaving this off.
  bool shared = false;
};

struct RunFits {
  std::vector<float> coeff;                  // the report's table (empty once given back)
  std::vector<float> conditions;             // the main fit's "Condition number=" values
  vortlindrag::LiftAndDrag result;           // the report's "CL=" and "CD="
  std::vector<float> simpleconditions;       // the one-call drag function's fit's
  float simplecd = 0.0f;                     // "CD from the simple function="
  std::uint32_t flags = 0;                   // the floating-point flags raised meanwhile
  std::optional<vortlindrag::ArrayFailure> failure;  // the first array not had
};

// What a caller does as each step's results are known, before the next step
// obtains its arrays: the run writes each fit's records there, so that a run
// that ends in a later step has written them. Called only for steps that had
// all their arrays.
class FitSteps {
public:
  virtual ~FitSteps() = default;
  // coeff and conditions are known.
  virtual void mainfitmade(const RunFits&) {}
  // result is known.
  virtual void liftanddragmade(const RunFits&) {}
  // simpleconditions and simplecd are known.
  virtual void simplefitmade(const RunFits&) {}
};

// The fits of the deck (any number of terms: none gives no coefficients and
// a not-a-number CL). After a failure, the condition values are what the
// failed fit told (not-a-number), and the CL, CD and simple CD not yet made
// are not-a-number.
// The caller's floating-point flags are as they were when it returns; the
// flags raised meanwhile, the steps' included, are in flags.
RunFits makefits(const vortlin::DeckRecord& deck, const FitSettings& settings = {});
RunFits makefits(const vortlin::DeckRecord& deck, const FitSettings& settings, FitSteps& steps);

}  // namespace vortlinfits
