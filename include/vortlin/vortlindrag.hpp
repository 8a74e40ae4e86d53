// vortlindrag: the span-loading analysis library.
//
// A wing's spanwise loading ccl (chord times section lift coefficient) given
// at stations y is written as a Fourier sine series in the spanwise angle,
// and lift and induced drag follow from the series' coefficients.
//
// Series convention, shared by every procedure here:
//   - the angle of a station is theta = arccos(2 y / span): 0 at the tip
//     y = +span/2, pi/2 at the plane of symmetry, pi at y = -span/2;
//   - coefficient j (counted from 1) belongs to the harmonic number
//     n(j) = 2j - 1 (1, 3, 5, ...) when the symmetric flag is set (nonzero)
//     and n(j) = j (1, 2, 3, ...) when it is clear (zero);
//   - the loading is ccl = 4 * span * sum over j of coeff(j) * sin(n(j) theta).
//
// Every real is a 32-bit float; sums and products inside one expression are
// carried in long double (64-bit significand) and rounded once when stored.
// Arrays are spans: a procedure takes every length from its arrays. Output
// arrays are sized by the caller. No procedure throws or returns an error
// code: numerical trouble shows only in the values.
//
// Work arrays obtain their storage through Context::arrayfailure (see
// vortlin/arrayfailure.hpp). The program's handler ends the run; when a handler
// returns (or none is set), the procedure gives not-a-number results instead
// and never touches memory out of bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "vortlin/arrayfailure.hpp"

namespace vortlindrag {

// Which arithmetic the factorisation and the solve run. Every choice gives
// the same bits, pivots, estimate and floating-point flags:
//   reference  the plain extended-precision loops;
//   portable   the fast path with its portable C++ kernels;
//   avx2       the fast path with AVX2+FMA kernels (portable where the
//              processor lacks them);
//   avx512     the fast path with AVX-512 kernels (avx2 where the processor
//              lacks AVX-512, portable where it lacks AVX2 too);
//   automatic  avx512 where the processor has it, else avx2 where it has
//              that, else portable.
enum class Kernel { reference, portable, avx2, avx512, automatic };

// What ran a factorisation: its arithmetic (reference, portable, avx2 or
// avx512, never automatic) and the threads that shared it (the caller and the
// helpers that could be started).
struct FactorisationRun {
  Kernel kernel = Kernel::reference;
  std::int32_t threads = 1;
};

// The library's two contacts with the program that uses it, and the choices
// of arithmetic it offers.
struct Context {
  // Receives the condition estimate of every Fourier fit, once per call.
  // The program connects it to its console ("Condition number=" record);
  // the library itself writes no text. Empty: the estimate is dropped.
  std::function<void(float)> conditionrecord;
  // Told when a work array cannot be had (see vortlin/arrayfailure.hpp).
  ArrayFailureHandler arrayfailure = nullptr;
  // The arithmetic of the factorisation and the solve.
  Kernel kernel = Kernel::automatic;
  // The most threads a fit may use; 0 takes the default count (see
  // defaultthreads). Systems below order 512 are factorised on one
  // thread whatever the count, and never more threads than can be started.
  std::int32_t threads = 0;
  // Told once per factorisation what ran it, and once per fit of a
  // factorised system what solved its loadings (vortlin/factorised.hpp),
  // so that a test or a benchmark can see that the kernel and the threads
  // asked for are the ones that run: every choice gives the same bits.
  // Empty: not told.
  std::function<void(const FactorisationRun&)> runrecord;
};

// Fit the Fourier sine series to the loading ccl given at the stations y.
// The number of terms is coeff.size(); the harmonic numbers follow
// symloading. Among all series through every load, the fit returns the one
// with the least sum of w(j) coeff(j)^2, w(j) = n(j)^4 * pi/2 (symmetric) or
// n(j)^4 * pi (asymmetric), by solving one bordered system of order
// y.size() + coeff.size() with partial pivoting. The condition estimate of
// that system goes to ctx.conditionrecord exactly once per call; the solve
// runs whatever the estimate (an exactly singular system reports 1.0E32 and
// gives non-finite coefficients). Loads beyond y.size() are ignored.
// Degenerate input:
//   - no stations: every coefficient 0, estimate 1 within rounding;
//   - no terms: nothing to copy out, estimate 1.0E32;
//   - no stations and no terms: no factorisation, estimate 1.0E32;
//   - ccl shorter than y, or a work array not had: every coefficient and
//     the estimate are not-a-number.
void computefouriercoefficients(std::span<const float> y, std::span<const float> ccl, float span,
                                std::int32_t symloading, std::span<float> coeff,
                                const Context& ctx = {});

// Induced drag of the coefficients, not yet divided by the reference area:
// pi * span^2 * sum of n(j) * coeff(j)^2. No coefficients give 0. Not a
// number when the work array cannot be had.
float dragfromcoefficients(std::int32_t symloading, std::span<const float> coeff, float span,
                           const Context& ctx = {});

// One-call drag functions: fit nterms coefficients to the loading
// (computefouriercoefficients, so one condition record per call) with the
// symmetric flag set (odd harmonics) or clear (all harmonics), and return
// their dragfromcoefficients. nterms <= 0 fits with no terms and gives 0.
// Not a number when the coefficient array cannot be had (no fit is made).
float symmetricloadinginduceddrag(std::span<const float> y, std::span<const float> ccl, float span,
                                  std::int32_t nterms, const Context& ctx = {});
float asymmetricloadinginduceddrag(std::span<const float> y, std::span<const float> ccl, float span,
                                   std::int32_t nterms, const Context& ctx = {});

// The report's lift and drag coefficients of a fit, for every program that
// prints or checks them: CL = ((span pi) span) coeff(1) / sref and
// CD = dragfromcoefficients(symloading, coeff, span) / sref, each carried in
// extended precision and rounded once. No coefficients: CL is not a number.
struct LiftAndDrag {
  float cl = 0.0f;
  float cd = 0.0f;
};
LiftAndDrag liftanddrag(std::int32_t symloading, std::span<const float> coeff, float span,
                        float sref, const Context& ctx = {});

// A drag not yet divided by the reference area as the report's CD: the
// quotient rounded once.
float dragcoefficient(float drag, float sref);

// The threads a large fit takes when Context::threads is 0: the first number
// of the environment's OMP_NUM_THREADS when it is a positive integer (it may
// be a comma-separated list, as OpenMP programs read it), else one per
// processor the process may run on (on Linux those of its affinity mask, as
// taskset or a cgroup's cpuset leave it; elsewhere
// std::thread::hardware_concurrency). Read once, when first asked.
std::int32_t defaultthreads();

// Fill x from first (x(1)) to last (x(n)) under a spacing code:
// 2 crowds the values towards both ends, s = (1 - cos(pi t)) / 2;
// 3 towards the first, s = 1 - cos(pi/2 t); 4 towards the last,
// s = sin(pi/2 t); any other code is even, s = t; t = (i - 1)/(n - 1).
// first > last gives a descending fill. No elements: nothing changes; one:
// first; two: first and last. Interior values are not-a-number when the
// work array cannot be had.
void fillarray(float first, float last, std::span<float> x, std::int32_t spacing,
               const Context& ctx = {});

// Rebuild the loading that coeff describes at y.size() stations spaced
// evenly in angle from the tip (theta = 0, y = span/2) to the plane of
// symmetry (theta = pi/2, symmetric flag set) or to the other tip
// (theta = pi, flag clear): y(i) = span/2 cos theta(i) and
// ccl(i) = 4 span sum coeff(j) sin(n(j) theta(i)). No coefficients give zero
// loads. ccl needs as many elements as y: a shorter ccl is rejected (every
// element of y and ccl becomes not-a-number); elements of a longer ccl past
// the stations are left unchanged. Work arrays not had: y and ccl not-a-number.
void defineloadingfromfouriercoeff(std::span<const float> coeff, float span,
                                   std::int32_t symloading, std::span<float> y,
                                   std::span<float> ccl, const Context& ctx = {});

}  // namespace vortlindrag
