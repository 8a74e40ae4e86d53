// The factorised system of the Fourier fit: one factorisation for every
// loading at the same stations.
//
// The bordered matrix of computefouriercoefficients (vortlin/vortlindrag.hpp),
// its factors, its pivots and its condition estimate depend only on the
// stations, the span, the number of terms and the symmetric flag; the loads
// enter only the right-hand side. A FactorisedSystem builds and factorises
// that matrix once, then fits any number of loadings. For every loading the
// coefficients, CL, CD, the one-call drag and the floating-point flags are
// bit for bit those of the single functions on a deck with those stations
// and loads:
//   computefouriercoefficients(y, ccl, span, symloading, coeff)
//   liftanddrag(symloading, coeff, span, sref)
//   symmetricloadinginduceddrag / asymmetricloadinginduceddrag(y, ccl, span,
//       coeff.size())   (by the symmetric flag)
// with the same kernel, on any number of threads. The condition estimate is
// the fit's, shared by every loading.
//
// Many loadings are solved side by side, several to a group of SIMD lanes,
// and the groups shared out over helper threads; a few loadings (a group
// of fewer than six) are solved one at a time, which costs a single loading
// a fifth of a group. A loading whose values leave the range where that
// arithmetic is proven exact is solved again on its own (the argument is in
// the library's sources), so a not-a-number or infinite load in one loading
// never changes another.
//
// Work arrays follow the rule of vortlin/arrayfailure.hpp through the
// context's handler: a system whose arrays could not be had gives
// not-a-number coefficients and estimate for every loading, as the single
// fit does. Nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "vortlin/vortlindrag.hpp"

namespace vortlindrag {

// The floating-point flags a fit reports, as bits of FitResults::flags: the
// bits of the processor's status word. Inexact is never reported.
namespace fitflags {
inline constexpr std::uint32_t invalid = 0x01;
inline constexpr std::uint32_t denormal = 0x02;
inline constexpr std::uint32_t dividebyzero = 0x04;
inline constexpr std::uint32_t overflow = 0x08;
inline constexpr std::uint32_t underflow = 0x10;
inline constexpr std::uint32_t reported = invalid | denormal | dividebyzero | overflow | underflow;
}  // namespace fitflags

// Where the fits of `count` loadings go, sized by the caller; count is
// cl.size(). Loading k's coefficients are coeff[k * terms .. (k+1) * terms).
struct FitResults {
  std::span<float> coeff;          // count * terms
  std::span<float> cl;             // count: the report's CL
  std::span<float> cd;             // count: the report's CD
  std::span<float> drag;           // count: the one-call drag function's value
  std::span<std::uint32_t> flags;  // count: fitflags raised by that loading's fit
};

class FactorisedSystem {
public:
  // Build and factorise the system of the fit of `terms` coefficients
  // (none when terms <= 0) at the stations y. ctx.kernel is the system's
  // arithmetic for good; ctx.threads bounds the threads of the build;
  // ctx.arrayfailure hears of arrays not had; ctx.conditionrecord is not
  // told (condition() gives the estimate). The flags the build raises are
  // raised in the calling thread too.
  FactorisedSystem(std::span<const float> y, float span, std::int32_t terms,
                   std::int32_t symloading, const Context& ctx = {});
  ~FactorisedSystem();
  FactorisedSystem(const FactorisedSystem&) = delete;
  FactorisedSystem& operator=(const FactorisedSystem&) = delete;
  FactorisedSystem(FactorisedSystem&&) noexcept;
  FactorisedSystem& operator=(FactorisedSystem&&) noexcept;

  // Fit cl.size() loadings given row after row, loads[k * stations() + i]
  // being loading k's load at station i, with the reference area sref.
  // Every span of `out` must have its size (see FitResults); otherwise each
  // element of out is not-a-number (flags 0) and nothing is fitted. Loadings
  // are spread over ctx.threads threads (0: the default count,
  // defaultthreads), no more than keep a millisecond of work each;
  // ctx.runrecord is told the system's arithmetic and the threads that
  // solved them; ctx.arrayfailure hears of the work arrays not had (every
  // loading then not-a-number); ctx.kernel and ctx.conditionrecord are not
  // looked at. The calling thread ends with its
  // flags and every reported flag of the loadings raised. Safe to call from
  // several threads at once.
  void fit(std::span<const float> loads, float sref, const FitResults& out,
           const Context& ctx = {}) const;

  std::int32_t stations() const;
  std::int32_t terms() const;
  std::int32_t order() const;  // stations() + terms()
  bool symmetric() const;
  float span() const;
  Kernel kernel() const;
  // The condition estimate of the fit: 1.0E32 for an exactly singular
  // system or one of order 0, not-a-number when an array was not had.
  float condition() const;
  // The fitflags raised while building and factorising, part of every
  // loading's flags.
  std::uint32_t buildflags() const;
  // False when a work array of the build could not be had.
  bool complete() const;
  // The memory the system holds, in bytes: about 4 order()^2, so 36 MB for
  // 1000 stations and the default 2000 terms.
  std::size_t bytes() const;

  // What the system holds, for the library's own use.
  struct Parts;
  const Parts& parts() const { return *parts_; }

private:
  std::unique_ptr<Parts> parts_;
};

}  // namespace vortlindrag
