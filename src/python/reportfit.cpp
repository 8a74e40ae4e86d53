/*
 * Makes the main and simple fits of a deck and gathers their coefficients, CL, CD, drag, condition
 * estimates and floating-point flags in one ReportFit. The lift and drag are worked out from the
 * coefficients, so the main fit has to come first. The flags are cleared before the fits and read
 * after them, and flagnames() turns the resulting bits into names.
 */
#include "python/reportfit.hpp"

#include <algorithm>
#include <cmath>

#include "base/floatingflags.hpp"
#include "fits/twofits.hpp"

namespace vortlinpython {

namespace floatingflags = vortlindrag::floatingflags;

namespace {

// Each fit tells its estimate exactly once.
float estimate(const vortlinfits::HeldFit& held) {
  return held.conditions.empty() ? std::nanf("") : held.conditions.front();
}

}  // namespace

ReportFit reportfit(const vortlin::DeckRecord& deck, const FitSettings& settings) {
  ReportFit fit;
  const std::uint32_t callerflags = floatingflags::raised();
  floatingflags::clear();

  // The run's own two fits, the second taken from the first.
  fit.coeff.assign(static_cast<std::size_t>(std::max(deck.nterms, 0)), 0.0f);
  vortlinfits::TwoFits fits(deck, fit.coeff, settings.kernel, settings.threads);
  const vortlinfits::HeldFit mainfit = fits.mainfit();
  vortlindrag::Context ctx;
  ctx.arrayfailure = [&fit](vortlindrag::ArrayFailure) { fit.arraysmissing = true; };
  const vortlindrag::LiftAndDrag result =
      vortlindrag::liftanddrag(deck.symloading, fit.coeff, deck.span, deck.sref, ctx);
  float simpledrag = 0.0f;
  const vortlinfits::HeldFit simplefit = fits.simplefit(simpledrag);

  fit.cl = result.cl;
  fit.cd = result.cd;
  fit.simplecd = vortlindrag::dragcoefficient(simpledrag, deck.sref);
  fit.condition = estimate(mainfit);
  fit.simplecondition = estimate(simplefit);
  // A failure in either fit or in the lift and drag step sets the same mark.
  fit.arraysmissing = fit.arraysmissing || mainfit.failure || simplefit.failure;

  // Has to be read before the clear, which would wipe the fits' flags; the caller's are raised
  // again last.
  fit.flags = floatingflags::raised();
  floatingflags::clear();
  floatingflags::raise(callerflags);
  return fit;
}

std::vector<std::string> flagnames(std::uint32_t flags) {
  std::vector<std::string> names;
  for (const auto& named : floatingflags::reported) {
    if (flags & named.flag) names.emplace_back(named.shortname);
  }
  return names;
}

}  // namespace vortlinpython
