// Induced drag from the Fourier coefficients, the report's lift and drag
// coefficients, and the one-call drag functions.
#include <cstdint>
#include <vector>

#include "analysis/extended.hpp"
#include "analysis/harmonics.hpp"
#include "analysis/repeatedfit.hpp"
#include "analysis/runarray.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlindrag {

namespace {

using detail::extended;
using detail::operand;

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
  for (std::size_t j = 0; j < b.size(); ++j) {
    b[j] = static_cast<float>(detail::harmonic(symloading, static_cast<std::int64_t>(j) + 1));
  }
  // Each float enters the arithmetic through operand(), so that a subnormal
  // coefficient, span or area raises the denormal flag whatever else the
  // operation raises (a quiet NaN beside it, a division by zero).
  extended sum = 0.0L;
  for (std::size_t j = 0; j < coeff.size(); ++j) {
    const extended c = operand(coeff[j]);
    sum += (c * c) * operand(b[j]);
  }
  const extended factor = (operand(span) * detail::pi) * operand(span);
  return detail::single(factor * sum);
}

LiftAndDrag liftanddrag(std::int32_t symloading, std::span<const float> coeff, float span,
                        float sref, const Context& ctx) {
  LiftAndDrag result;
  if (coeff.empty()) {
    result.cl = detail::notanumber;
  } else {
    const extended factor = (operand(span) * detail::pi) * operand(span);
    result.cl = detail::single(factor * operand(coeff[0]) / operand(sref));
  }
  result.cd = dragcoefficient(dragfromcoefficients(symloading, coeff, span, ctx), sref);
  return result;
}

float dragcoefficient(float drag, float sref) {
  return detail::single(operand(drag) / operand(sref));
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
