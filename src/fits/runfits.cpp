#include "fits/runfits.hpp"

#include <cmath>

#include "base/floatingflags.hpp"
#include "base/runarray.hpp"
#include "fits/twofits.hpp"
#include "vortlin/factorised.hpp"
#include "vortlin/systemcache.hpp"

namespace vortlinfits {

namespace {

namespace floatingflags = vortlindrag::floatingflags;

// The first array failure of the fits outside TwoFits, which holds its own.
vortlindrag::ArrayFailureHandler firstfailure(RunFits& fits) {
  return [&fits](vortlindrag::ArrayFailure failure) {
    if (!fits.failure) fits.failure = failure;
  };
}

// The steps from the coefficients' array to the last record's values; a
// failure returns at once, as the run ends there.
void fitsteps(const vortlin::DeckRecord& deck, const FitSettings& settings, FitSteps& steps,
              RunFits& fits) {
  const float unmade = std::nanf("");
  fits.result = {unmade, unmade};
  fits.simplecd = unmade;
  if (!vortlindrag::makearray(fits.coeff, deck.nterms, firstfailure(fits))) return;
  TwoFits two(deck, fits.coeff, settings.kernel, settings.threads);
  HeldFit mainfit = two.mainfit();
  fits.conditions = std::move(mainfit.conditions);
  if (mainfit.failure) {
    fits.failure = mainfit.failure;
    return;
  }
  steps.mainfitmade(fits);

  vortlindrag::Context ctx;
  ctx.arrayfailure = firstfailure(fits);
  fits.result = vortlindrag::liftanddrag(deck.symloading, fits.coeff, deck.span, deck.sref, ctx);
  if (fits.failure) return;
  steps.liftanddragmade(fits);
  if (!settings.keepcoefficients) vortlindrag::releasearray(fits.coeff);
  if (!settings.simplefit) return;

  float simpledrag = 0.0f;
  HeldFit simplefit = two.simplefit(simpledrag);
  fits.simpleconditions = std::move(simplefit.conditions);
  if (simplefit.failure) {
    fits.failure = simplefit.failure;
    return;
  }
  fits.simplecd = vortlindrag::dragcoefficient(simpledrag, deck.sref);
  steps.simplefitmade(fits);
}

// The same fits from the cached system of the deck's stations; false (and
// nothing made) when that system could not have its arrays, which the steps
// above then meet and report as a run does.
bool sharedsteps(const vortlin::DeckRecord& deck, const FitSettings& settings, FitSteps& steps,
                 RunFits& fits) {
  if (deck.ccl.size() != deck.y.size()) return false;  // not a deck the reader makes
  vortlindrag::Context ctx;
  ctx.kernel = settings.kernel;
  ctx.threads = settings.threads;
  const std::int32_t terms = deck.nterms > 0 ? deck.nterms : 0;
  const auto system =
      vortlindrag::processcache().system(deck.y, deck.span, terms, deck.symloading, ctx);
  if (!system->complete()) return false;
  if (!vortlindrag::makearray(fits.coeff, deck.nterms, firstfailure(fits))) return true;
  float drag = 0.0f;
  std::uint32_t flags = 0;
  system->fit(deck.ccl, deck.sref,
              {fits.coeff, {&fits.result.cl, 1}, {&fits.result.cd, 1}, {&drag, 1}, {&flags, 1}},
              ctx);
  fits.conditions = {system->condition()};
  steps.mainfitmade(fits);
  steps.liftanddragmade(fits);
  if (!settings.keepcoefficients) vortlindrag::releasearray(fits.coeff);
  if (!settings.simplefit) return true;
  fits.simpleconditions = fits.conditions;
  fits.simplecd = vortlindrag::dragcoefficient(drag, deck.sref);
  steps.simplefitmade(fits);
  return true;
}

}  // namespace

RunFits makefits(const vortlin::DeckRecord& deck, const FitSettings& settings) {
  FitSteps none;
  return makefits(deck, settings, none);
}

RunFits makefits(const vortlin::DeckRecord& deck, const FitSettings& settings, FitSteps& steps) {
  const std::uint32_t callerflags = floatingflags::raised();
  floatingflags::clear();
  RunFits fits;
  if (!settings.shared || !sharedsteps(deck, settings, steps, fits)) {
    fitsteps(deck, settings, steps, fits);
  }
  fits.flags = floatingflags::raised();
  floatingflags::clear();
  floatingflags::raise(callerflags);
  return fits;
}

}  // namespace vortlinfits
