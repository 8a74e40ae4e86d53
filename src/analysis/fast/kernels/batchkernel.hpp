// Internal: the batched solve's kernels (their entry in the kernel set,
// analysis/fast/kernelset.hpp).
//
// A batch holds batchlanes loadings side by side: row i of the system is
// batchlanes doubles, one per loading, each the exact double of a float.
// The kernel makes the reference's substitutions (lu.cpp: substitute) on
// every lane at once, forward through the multipliers with the pivots'
// interchanges, then back through U, every update and quotient rounded to
// float on its bits after the step that makes it. A lane leaves the double
// path at the first step where one of its results fails the batch's window
// or meets a halfway case (fast/exactness.hpp, part 7): its values are made
// zero and its bit is cleared in the returned set, so that the caller solves
// that loading on its own.
#pragma once

#include <bit>
#include <cstdint>

#include "analysis/fast/exactness.hpp"

namespace vortlindrag::detail::kernels {

inline constexpr std::int32_t batchlanes = 8;

// a: the factors of ludecompose, n x n column after column; ipvt its pivots
// (from 1). b: n rows of batchlanes doubles, zero in the lanes not in
// `lanes` (bit l for lane l). Returns the lanes still on the double path,
// whose rows then hold the solution. The factors must all be zero or normal
// and finite (the caller checks them once). Raises any flag: the caller
// sets the thread's flags afterwards.
using BatchSubstitution = std::uint32_t (*)(const float* a, std::int32_t n,
                                            const std::int32_t* ipvt, double* b,
                                            std::uint32_t lanes);

// One loading alone, its rows side by side: b holds n doubles, each the
// exact double of a float, zero or in the batch's window. Each step's
// updates are the ones a lane of the batch makes, from the same operands in
// the same order, so the argument of fast/exactness.hpp (part 7), which is
// made update by update, holds for them unchanged: only the updates of one
// step go through the registers together instead of those of one row.
// Returns true when every result passed its tests, b then holding the
// solution; false at the first step where one did not (b then holds
// nothing of use, and the caller solves the loading on its own). The
// factors must all be zero or normal and finite. Raises any flag: the caller
// sets the thread's flags afterwards.
using SingleSubstitution = bool (*)(const float* a, std::int32_t n, const std::int32_t* ipvt,
                                    double* b);

struct BatchKernels {
  BatchSubstitution substitute;
  SingleSubstitution substituteone;
};

// Portable C++, lane after lane.
std::uint32_t batchsubstituteportable(const float* a, std::int32_t n, const std::int32_t* ipvt,
                                      double* b, std::uint32_t lanes);
// AVX2 and FMA, two registers of four lanes; only where the processor has both.
std::uint32_t batchsubstituteavx2(const float* a, std::int32_t n, const std::int32_t* ipvt,
                                  double* b, std::uint32_t lanes);

// One loading: portable C++, row after row; AVX2 and FMA, four rows a register.
bool singlesubstituteportable(const float* a, std::int32_t n, const std::int32_t* ipvt, double* b);
bool singlesubstituteavx2(const float* a, std::int32_t n, const std::int32_t* ipvt, double* b);

// A float a lane may start from: zero or in the batch's window.
inline bool batchadmits(float x) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  const auto field = static_cast<std::int32_t>((bits >> (floatsignificand - 1)) & 0xFFu);
  return (bits & magnitudemask) == 0 || (field >= batchleastfield && field <= batchgreatestfield);
}

// Make the lanes not in `kept` zero in every row.
inline void zerolanes(double* b, std::int32_t n, std::uint32_t kept) {
  for (std::int32_t lane = 0; lane < batchlanes; ++lane) {
    if (kept & (1u << lane)) continue;
    for (std::int32_t i = 0; i < n; ++i) b[static_cast<std::size_t>(i) * batchlanes + lane] = 0.0;
  }
}

}  // namespace vortlindrag::detail::kernels
