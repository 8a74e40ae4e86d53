// Internal: the arithmetic of the drag and the lift coefficient apart from
// their work array, so that the factorised system, which obtains the
// harmonic numbers once, computes exactly what dragfromcoefficients and
// liftanddrag compute for every loading.
#pragma once

#include <cstdint>
#include <span>

namespace vortlindrag::detail {

// b(j) = n(j) as a float, j from 1.
void harmonicnumbers(std::int32_t symloading, std::span<float> b);

// pi * span^2 * sum of coeff(j)^2 * b(j), one extended chain rounded once:
// dragfromcoefficients with its harmonic numbers b (as many as coeff).
float dragwith(std::span<const float> b, std::span<const float> coeff, float span);

// The report's CL of the coefficients: not a number without coefficients.
float liftcoefficient(std::span<const float> coeff, float span, float sref);

}  // namespace vortlindrag::detail
