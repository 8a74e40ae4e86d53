// Induced drag from the Fourier coefficients, the report's lift and drag
// coefficients, and the one-call drag functions.
#include <cstdint>
#include <vector>

#include "analysis/dragparts.hpp"
#include "analysis/extended.hpp"
#include "analysis/repeatedfit.hpp"
#include "analysis/workarrays.hpp"
#include "base/runarray.hpp"
#include "vortlin/series.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlindrag {

namespace {

using detail::extended;
using detail::operand;

// The one-call function's order, for the call and for its dry run alike:
// the coefficients, held through the fit and the drag; the fit; then the
// drag, which runs even after a fit that could not have its arrays. When the
// coefficients cannot be had, neither runs.
template <detail::Storage storage, class Steps>
auto onecall(std::int32_t nterms, const ArrayFailureHandler& onfailure, Steps& steps) {
  detail::OneCallArrays<storage> arrays;
  if (!arrays.obtain(nterms, onfailure)) return steps.nocoefficients();
  steps.fit(arrays.coeff);
  return steps.drag(arrays.coeff);
}

struct FittedDrag {
  std::int32_t symloading;
  std::span<const float> y;
  std::span<const float> ccl;
  float span;
  const Context& ctx;

  float nocoefficients() const { return detail::notanumber; }
  void fit(std::span<float> coeff) const {
    computefouriercoefficients(y, ccl, span, symloading, coeff, ctx);
  }
  float drag(std::span<const float> coeff) const {
    return dragfromcoefficients(symloading, coeff, span, ctx);
  }
};

float fittedloadingdrag(std::int32_t symloading, std::span<const float> y,
                        std::span<const float> ccl, float span, std::int32_t nterms,
                        const Context& ctx) {
  FittedDrag steps{symloading, y, ccl, span, ctx};
  return onecall<detail::Storage::filled>(nterms, ctx.arrayfailure, steps);
}

// The dry run's steps: the fit's and the drag's arrays, untouched.
struct UntouchedDrag {
  std::int64_t npts;
  std::int64_t nterms;  // the coefficients' count
  const ArrayFailureHandler& onfailure;
  bool fitted = false;

  bool nocoefficients() const { return false; }
  void fit(const UntouchedArray<float>&) {
    fitted = detail::obtainfitarrays(npts, nterms, onfailure);
  }
  bool drag(const UntouchedArray<float>&) {
    detail::DragArrays<detail::Storage::untouched> arrays;
    return arrays.obtain(nterms, onfailure) && fitted;
  }
};

}  // namespace

float dragfromcoefficients(std::int32_t symloading, std::span<const float> coeff, float span,
                           const Context& ctx) {
  detail::DragArrays<detail::Storage::filled> arrays;
  if (!arrays.obtain(static_cast<std::int64_t>(coeff.size()), ctx.arrayfailure)) {
    return detail::notanumber;
  }
  std::vector<float>& b = arrays.b;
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

// A subnormal drag over a zero area raises division by zero alone.
float dragcoefficient(float drag, float sref) {
  return detail::single(detail::dividedby(drag, operand(sref)));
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
    b[j] = static_cast<float>(
        vortlin::harmonic(vortlin::issymmetric(symloading), static_cast<std::int64_t>(j) + 1));
  }
}

// Each float enters the arithmetic through operand(), so that a subnormal
// coefficient, span or area raises the denormal flag whatever else the
// operation raises (a quiet NaN beside it).
float dragwith(std::span<const float> b, std::span<const float> coeff, float span) {
  extended sum = 0.0L;
  for (std::size_t j = 0; j < coeff.size(); ++j) {
    const extended c = operand(coeff[j]);
    sum += (c * c) * operand(b[j]);
  }
  const extended factor = (operand(span) * pi) * operand(span);
  return single(factor * sum);
}

float liftcoefficient(std::span<const float> coeff, float span, float sref) {
  if (coeff.empty()) return notanumber;
  const extended factor = (operand(span) * pi) * operand(span);
  return single(factor * operand(coeff[0]) / operand(sref));
}

bool obtainonecallarrays(std::int64_t npts, std::int32_t nterms,
                         const ArrayFailureHandler& onfailure) {
  UntouchedDrag steps{npts, nterms > 0 ? nterms : 0, onfailure};
  return onecall<Storage::untouched>(nterms, onfailure, steps);
}

}  // namespace detail

}  // namespace vortlindrag
