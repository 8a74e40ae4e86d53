// Induced drag from the Fourier coefficients, the report's lift and drag
// coefficients, and the one-call drag functions.
#include <cstdint>
#include <vector>

#include "analysis/dragparts.hpp"
#include "analysis/extended.hpp"
#include "analysis/harmonics.hpp"
#include "analysis/repeatedfit.hpp"
#include "base/runarray.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlindrag {

namespace {

using detail::extended;

float fittedloadingdrag(std::int32_t symloading, std::span<const float> y,
                        std::span<const float> ccl, float span, std::int32_t nterms,
                        const Context& ctx) {
  std::vector<float> coeff;
  if (!makearray(coeff, nterms, ctx.arrayfailure)) return detail::notanumber;
  computefouriercoefficients(y, ccl, span, symloading, coeff, ctx);
  return dragfromcoefficients(symloading, coeff, span, ctx);
}

}  // namespace

float dragfromcoefficients(std::int32_t symloading, std::span<const float> coeff, float span,
                           const Context& ctx) {
  std::vector<float> b;
  if (!makearray(b, static_cast<std::int64_t>(coeff.size()), ctx.arrayfailure)) {
    return detail::notanumber;
  }
  detail::harmonicnumbers(symloading, b);
  return detail::dragwith(b, coeff, span);
}

LiftAndDrag liftanddrag(std::int32_t symloading, std::span<const float> coeff, float span,
                        float sref, const Context& ctx) {
  LiftAndDrag result;
  result.cl = detail::liftcoefficient(coeff, span, sref);
  result.cd = dragcoefficient(dragfromcoefficients(symloading, coeff, span, ctx), sref);
  return result;
}

float dragcoefficient(float drag, float sref) {
  return detail::single(static_cast<extended>(drag) / sref);
}

float symmetricloadinginduceddrag(std::span<const float> y, std::span<const float> ccl, float span,
                                  std::int32_t nterms, const Context& ctx) {
  return fittedloadingdrag(1, y, ccl, span, nterms, ctx);
}

float asymmetricloadinginduceddrag(std::span<const float> y, std::span<const float> ccl, float span,
                                   std::int32_t nterms, const Context& ctx) {
  return fittedloadingdrag(0, y, ccl, span, nterms, ctx);
}

namespace detail {

void harmonicnumbers(std::int32_t symloading, std::span<float> b) {
  for (std::size_t j = 0; j < b.size(); ++j) {
    b[j] = static_cast<float>(harmonic(symloading, static_cast<std::int64_t>(j) + 1));
  }
}

float dragwith(std::span<const float> b, std::span<const float> coeff, float span) {
  extended sum = 0.0L;
  for (std::size_t j = 0; j < coeff.size(); ++j) {
    sum += (static_cast<extended>(coeff[j]) * coeff[j]) * b[j];
  }
  const extended factor = (static_cast<extended>(span) * pi) * span;
  return single(factor * sum);
}

float liftcoefficient(std::span<const float> coeff, float span, float sref) {
  if (coeff.empty()) return notanumber;
  const extended factor = (static_cast<extended>(span) * pi) * span;
  return single(factor * coeff[0] / sref);
}

// As fittedloadingdrag obtains them: coeff, held through the fit and the
// drag; the fit's own arrays; then b in dragfromcoefficients, which runs even
// after a fit that could not have its arrays.
bool obtainonecallarrays(std::int64_t npts, std::int32_t nterms,
                         const ArrayFailureHandler& onfailure) {
  UntouchedArray<float> coeff;
  if (!coeff.obtain(nterms, onfailure)) return false;
  const std::int64_t terms = nterms > 0 ? nterms : 0;
  const bool fitarrays = obtainfitarrays(npts, terms, onfailure);
  UntouchedArray<float> b;
  return b.obtain(terms, onfailure) && fitarrays;
}

}  // namespace detail

}  // namespace vortlindrag
