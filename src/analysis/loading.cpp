// Filling an array under a spacing, and the loading that coefficients describe.
#include <cmath>
#include <cstdint>
#include <vector>

#include "analysis/extended.hpp"
#include "base/runarray.hpp"
#include "vortlin/series.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlindrag {

namespace {

using detail::extended;
using detail::operand;
using detail::single;

void fillnotanumber(std::span<float> values) {
  for (float& value : values) value = detail::notanumber;
}

// The interior fraction s for the even fraction t; the argument of the sine
// or cosine is rounded to float first.
float spacedfraction(float t, std::int32_t spacing) {
  switch (spacing) {
    case 3:  // crowded towards the first value
      return single(1.0L - std::cos(single(static_cast<extended>(t) * detail::halfpi)));
    case 4:  // crowded towards the last value
      return std::sin(single(static_cast<extended>(t) * detail::halfpi));
    case 2:  // crowded towards both ends
      return single((1.0L - std::cos(single(static_cast<extended>(t) * detail::pi))) * 0.5L);
    default:
      return t;
  }
}

}  // namespace

void fillarray(float first, float last, std::span<float> x, std::int32_t spacing,
               const Context& ctx) {
  const std::size_t n = x.size();
  if (n == 0) return;
  x[n - 1] = last;
  x[0] = first;  // after last, so that one element holds first
  if (n <= 2) return;

  std::vector<float> temp;
  if (!makearray(temp, static_cast<std::int64_t>(n - 2), ctx.arrayfailure)) {
    fillnotanumber(x.subspan(1, n - 2));
    return;
  }
  const extended reciprocal = 1.0L / static_cast<extended>(n - 1);
  for (std::size_t k = 1; k <= n - 2; ++k) temp[k - 1] = static_cast<float>(k);
  for (float& t : temp) t = single(static_cast<extended>(t) * reciprocal);
  for (float& t : temp) t = spacedfraction(t, spacing);
  // The ends enter the arithmetic through operand(), so that a subnormal
  // one raises the denormal flag however the instructions are laid out; the
  // fractions are whole numbers over n - 1, never subnormal.
  for (std::size_t i = 2; i <= n - 1; ++i) {
    const extended difference = operand(last) - operand(first);
    x[i - 1] = single(operand(first) + difference * temp[i - 2]);
  }
}

void defineloadingfromfouriercoeff(std::span<const float> coeff, float span,
                                   std::int32_t symloading, std::span<float> y,
                                   std::span<float> ccl, const Context& ctx) {
  const std::size_t npts = y.size();
  if (ccl.size() < npts) {  // loads with no place to go: reject the call
    fillnotanumber(y);
    fillnotanumber(ccl);
    return;
  }
  std::vector<float> theta;
  std::vector<float> sinterms;
  if (!makearray(theta, static_cast<std::int64_t>(npts), ctx.arrayfailure) ||
      !makearray(sinterms, static_cast<std::int64_t>(coeff.size()), ctx.arrayfailure)) {
    fillnotanumber(y);
    fillnotanumber(ccl.first(npts));
    return;
  }
  // From the tip to the plane of symmetry, or to the other tip.
  fillarray(0.0f, vortlin::issymmetric(symloading) ? detail::halfpi : detail::pi, theta, 1, ctx);

  // The span and the coefficients enter the arithmetic through operand()
  // (a subnormal one raises the denormal flag however the instructions are
  // laid out), and so do the sums rounded to loads, which may be subnormal.
  const float h = single(operand(span) * 0.5L);
  for (std::size_t i = 0; i < npts; ++i) y[i] = single(operand(std::cos(theta[i])) * operand(h));
  for (std::size_t i = 0; i < npts; ++i) {
    for (std::size_t j = 0; j < sinterms.size(); ++j) {
      const auto n = static_cast<float>(
          vortlin::harmonic(vortlin::issymmetric(symloading), static_cast<std::int64_t>(j) + 1));
      sinterms[j] = std::sin(single(static_cast<extended>(n) * theta[i]));
    }
    extended sum = 0.0L;
    for (std::size_t j = 0; j < coeff.size(); ++j) {
      sum += operand(coeff[j]) * operand(sinterms[j]);
    }
    ccl[i] = single(sum);
  }
  const extended scale = 4.0L * operand(span);
  for (std::size_t i = 0; i < npts; ++i) ccl[i] = single(operand(ccl[i]) * scale);
}

}  // namespace vortlindrag
