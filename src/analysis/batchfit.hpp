// Internal: what a factorised system holds, and its fit of many loadings on
// a given number of threads (for tests; the public fit chooses the number).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "analysis/matrix.hpp"
#include "vortlin/factorised.hpp"

namespace vortlindrag {

struct FactorisedSystem::Parts {
  std::int32_t npts = 0;
  std::int32_t nterms = 0;
  std::int32_t symloading = 0;
  float span = 0.0f;
  Kernel kernel = Kernel::automatic;
  Matrix factors;                  // the factors and multipliers of ludecompose
  std::vector<std::int32_t> ipvt;  // its pivots
  std::vector<float> harmonics;    // n(j) of every term, as dragfromcoefficients has them
  float condition = 0.0f;
  std::uint32_t buildflags = 0;
  bool complete = true;
  // Every factor zero or normal and finite: the lanes may take the loadings.
  bool lanesready = false;

  std::int32_t order() const { return npts + nterms; }
};

namespace detail {

// Whether the lanes may take the loadings of these factors: every element
// zero or normal and finite, looked at on the bits. A subnormal factor
// would raise the denormal flag in the reference's solve and none in the
// lanes', an infinite or not-a-number one would leave their window.
bool lanesmaytake(const Matrix& factors);

// FactorisedSystem::fit on a team of `threads` (as many as can be started,
// no more than there are groups of lanes).
void fitloadings(const FactorisedSystem& system, std::span<const float> loads, float sref,
                 const FitResults& out, const Context& ctx, std::int32_t threads);

// The threads FactorisedSystem::fit takes for `count` loadings: ctx.threads
// (0: the default count), but none idle and none with less than a millisecond
// of substitutions or so.
std::int32_t batchthreads(const FactorisedSystem& system, std::size_t count, std::int32_t most);

}  // namespace detail

}  // namespace vortlindrag
