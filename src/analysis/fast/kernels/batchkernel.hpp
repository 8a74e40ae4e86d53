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
#include "analysis/fast/kernels/floatbits.hpp"
#include "analysis/referencesteps.hpp"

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
//
// A midpoint (part 1) need not end the double path of one loading: with
// redomidpoints, each update whose double is a midpoint is made again by
// the reference's own code (referencesteps.hpp: addmultiple) from the same
// float operands, all zero or normal and finite, which gives the
// reference's float and, its result in the window, no flag but inexact.
// Looking for midpoints one register at a time costs a few instructions an
// update, so the caller first tries without: a midpoint then ends the path
// as it does for a lane.
enum class SingleOutcome : std::uint8_t {
  kept,      // b holds the solution
  midpoint,  // a step met a midpoint, and every result was in the window
  refused,   // a result left the window
};
// The factors must all be zero or normal and finite. b holds nothing of use
// unless the outcome is kept. Raises any flag: the caller sets the thread's
// flags afterwards.
using SingleSubstitution = SingleOutcome (*)(const float* a, std::int32_t n,
                                             const std::int32_t* ipvt, double* b,
                                             bool redomidpoints);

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
// AVX-512, one register of eight lanes; only where the processor has it.
std::uint32_t batchsubstituteavx512(const float* a, std::int32_t n, const std::int32_t* ipvt,
                                    double* b, std::uint32_t lanes);

// One loading: portable C++, row after row; AVX2 and FMA, four rows a register.
SingleOutcome singlesubstituteportable(const float* a, std::int32_t n, const std::int32_t* ipvt,
                                       double* b, bool redomidpoints);
SingleOutcome singlesubstituteavx2(const float* a, std::int32_t n, const std::int32_t* ipvt,
                                   double* b, bool redomidpoints);

// A float a lane may start from: zero or in the batch's window.
inline bool batchadmits(float x) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  const auto field = static_cast<std::int32_t>((bits >> (floatsignificand - 1)) & 0xFFu);
  return (bits & magnitudemask) == 0 || (field >= batchleastfield && field <= batchgreatestfield);
}

// One loading's rows through the steps of the one-loading kernels, and
// what their results have met: an update or quotient rounded on the bits,
// or, at a midpoint with redo on, made again by the reference's code.
struct OneLoading {
  bool redo = false;
  bool midpoint = false;
  bool outside = false;

  // x <- x + m t, t the float it holds; the reference's own update where
  // the double is a midpoint and redo is on.
  void update(double& x, const float& m, double t) {
    const std::uint64_t v =
        std::bit_cast<std::uint64_t>(x + static_cast<double>(m) * t) + halffloatulp;
    const std::uint64_t r = v & floatkeepmask;
    if ((v & belowfloatmask) != 0 || !redo) {
      midpoint |= (v & belowfloatmask) == 0;
      outside |= !batchkeeps(r);
      x = std::bit_cast<double>(r);
      return;
    }
    float value = narrow(x);
    addmultiple(&value, &m, 1, narrow(t));
    outside |= !batchadmits(value);
    x = widen(value);
  }

  // x <- x / d, rounded on the bits. A quotient is not made again at a
  // midpoint: a quotient of two floats that lands on one is not met in
  // practice, and it ends the path in either pass.
  void divide(double& x, const float& d) {
    const std::uint64_t v = std::bit_cast<std::uint64_t>(x / static_cast<double>(d)) + halffloatulp;
    const std::uint64_t r = v & floatkeepmask;
    midpoint |= (v & belowfloatmask) == 0;
    outside |= !batchkeeps(r);
    x = std::bit_cast<double>(r);
  }

  // Whether a step has ended the path.
  bool ended() const { return outside || midpoint; }
  SingleOutcome outcome() const {
    if (outside) return SingleOutcome::refused;
    return midpoint ? SingleOutcome::midpoint : SingleOutcome::kept;
  }
};

// Make the lanes not in `kept` zero in every row.
inline void zerolanes(double* b, std::int32_t n, std::uint32_t kept) {
  for (std::int32_t lane = 0; lane < batchlanes; ++lane) {
    if (kept & (1u << lane)) continue;
    for (std::int32_t i = 0; i < n; ++i) b[static_cast<std::size_t>(i) * batchlanes + lane] = 0.0;
  }
}

}  // namespace vortlindrag::detail::kernels
