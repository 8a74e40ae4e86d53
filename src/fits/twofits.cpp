// Why the one-call drag function's fit repeats the main fit exactly, so that
// its result may be taken from the main fit:
//
// - Same data. The main fit is computefouriercoefficients(y, ccl, span,
//   symloading, coeff) with coeff of nterms elements; the one-call function
//   for the deck's symmetry makes computefouriercoefficients(y, ccl, span,
//   flag, coeff') with coeff' of nterms elements and flag 1 where symloading
//   is nonzero, 0 where it is zero. y, ccl, span and nterms are the deck
//   record's, which nothing changes after the deck is read; the library
//   looks at the symmetric flag only as zero or nonzero (the harmonic
//   numbers and the weights), so flag and symloading choose the same
//   harmonics.
// - Same arithmetic. A fit is a fixed sequence of float and extended
//   operations on its inputs; the fast paths give the reference's bits on
//   any number of threads, and both fits run with the same kernel choice.
//   So coeff' = coeff bit for bit, and the condition estimate is the same.
// - Same drag. The function returns dragfromcoefficients(flag, coeff',
//   span), the same function of the same bits as dragfromcoefficients(flag,
//   coeff, span), which is computed here from coeff before the main
//   sequence releases coeff.
// - Same flags. Floating-point flags stay raised until the run ends, and the
//   note shows every flag raised. A repeat raises exactly the flags its first
//   making raised, which are already up; the drag computed early raises what
//   it would raise later; nothing in between clears a flag.
// - Same array outcomes. obtainonecallarrays makes the one-call function's
//   requests: the same sizes, from the same allocators, in the same order,
//   at the same point of the run, after the same earlier requests. The other
//   storage a fit uses (panel buffers, helper threads) it either gives back
//   before its next array, or the main fit has set up already. So a request
//   that the repeated fit could not have had fails here too, and the run
//   ends as it did. Only the early drag's harmonic numbers are an extra
//   request, of nterms floats, released at once, at a point where the main
//   fit's far larger arrays have just been released; should even that fail,
//   the one-call function is called after all.
#include "fits/twofits.hpp"

#include <cstdint>

#include "analysis/repeatedfit.hpp"
#include "vortlin/series.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlinfits {

namespace {

// A context that holds the fit's contacts with the program in held. Only
// the first array failure counts: it is the one the run ends on.
vortlindrag::Context holdingcontext(HeldFit& held, vortlindrag::Kernel kernel, int threads) {
  vortlindrag::Context ctx;
  ctx.kernel = kernel;
  ctx.threads = threads;
  ctx.conditionrecord = [&held](float cond) { held.conditions.push_back(cond); };
  ctx.arrayfailure = [&held](vortlindrag::ArrayFailure failure) {
    if (!held.failure) held.failure = failure;
  };
  return ctx;
}

// The symmetric flag the one-call function for the deck passes.
std::int32_t onecallflag(const vortlin::DeckRecord& deck) {
  return vortlin::symloadingflag(vortlin::issymmetric(deck.symloading));
}

float onecalldrag(const vortlin::DeckRecord& deck, const vortlindrag::Context& ctx) {
  return vortlin::issymmetric(deck.symloading) ? vortlindrag::symmetricloadinginduceddrag(
                                                     deck.y, deck.ccl, deck.span, deck.nterms, ctx)
                                               : vortlindrag::asymmetricloadinginduceddrag(
                                                     deck.y, deck.ccl, deck.span, deck.nterms, ctx);
}

}  // namespace

TwoFits::TwoFits(const vortlin::DeckRecord& deck, std::span<float> coeff,
                 vortlindrag::Kernel kernel, int threads)
    : deck_(deck), coeff_(coeff), kernel_(kernel), threads_(threads) {}

HeldFit TwoFits::mainfit() {
  vortlindrag::computefouriercoefficients(deck_.y, deck_.ccl, deck_.span, deck_.symloading, coeff_,
                                          holdingcontext(main_, kernel_, threads_));
  if (main_.failure) return main_;
  HeldFit drag;
  const float value = vortlindrag::dragfromcoefficients(onecallflag(deck_), coeff_, deck_.span,
                                                        holdingcontext(drag, kernel_, threads_));
  if (!drag.failure) simpledrag_ = value;
  return main_;
}

HeldFit TwoFits::simplefit(float& drag) {
  HeldFit held;
  const vortlindrag::Context ctx = holdingcontext(held, kernel_, threads_);
  if (!simpledrag_) {
    drag = onecalldrag(deck_, ctx);
    return held;
  }
  if (!vortlindrag::detail::obtainonecallarrays(static_cast<std::int64_t>(deck_.y.size()),
                                                deck_.nterms, ctx.arrayfailure)) {
    return held;
  }
  held.conditions = main_.conditions;
  drag = *simpledrag_;
  return held;
}

}  // namespace vortlinfits
