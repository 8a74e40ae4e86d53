// Test helper: many loadings fitted by a factorised system against the
// single fits of decks with the same stations and loads, bit for bit.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "analysis/batchfit.hpp"
#include "bitexact.hpp"
#include "fitrecorder.hpp"
#include "vortlin/factorised.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlindrag::testing {

// What a fit of one loading gives, as bits.
struct LoadingOutcome {
  std::vector<std::uint32_t> coeff;
  std::uint32_t cl = 0, cd = 0, drag = 0, flags = 0, condition = 0;
  bool operator==(const LoadingOutcome&) const = default;
};

inline std::string describe(const LoadingOutcome& single, const LoadingOutcome& batch) {
  char line[200];
  std::snprintf(line, sizeof line,
                "cl %08x/%08x cd %08x/%08x drag %08x/%08x flags %x/%x condition %08x/%08x", single.cl,
                batch.cl, single.cd, batch.cd, single.drag, batch.drag, single.flags, batch.flags,
                single.condition, batch.condition);
  return line + std::string(", coefficients differ at ") + firstdifference(single.coeff, batch.coeff);
}

struct Stations {
  std::vector<float> y;
  float span = 10.0f;
  float sref = 20.0f;
  std::int32_t terms = 0;
  std::int32_t symloading = 1;
};

// The library's single functions on one deck: the fit, CL and CD, the
// one-call drag function by the symmetric flag; their reported flags.
inline LoadingOutcome singlefit(const Stations& s, std::span<const float> ccl, Kernel kernel,
                                std::int32_t threads) {
  FitRecorder recorder;
  Context ctx = recorder.context();
  ctx.kernel = kernel;
  ctx.threads = threads;
  std::vector<float> coeff(static_cast<std::size_t>(std::max(s.terms, 0)));
  LiftAndDrag result;
  float drag = 0.0f;
  LoadingOutcome outcome;
  outcome.flags = flagsof([&] {
                    computefouriercoefficients(s.y, ccl, s.span, s.symloading, coeff, ctx);
                    result = liftanddrag(s.symloading, coeff, s.span, s.sref, ctx);
                    drag = s.symloading != 0
                               ? symmetricloadinginduceddrag(s.y, ccl, s.span, s.terms, ctx)
                               : asymmetricloadinginduceddrag(s.y, ccl, s.span, s.terms, ctx);
                  }) &
                  fitflags::reported;
  outcome.coeff = bitsof(coeff);
  outcome.cl = std::bit_cast<std::uint32_t>(result.cl);
  outcome.cd = std::bit_cast<std::uint32_t>(result.cd);
  outcome.drag = std::bit_cast<std::uint32_t>(drag);
  EXPECT_EQ(recorder.conditions.size(), 2u);
  if (recorder.conditions.size() == 2) {
    // The one-call function's fit repeats the main one.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(recorder.conditions[0]),
              std::bit_cast<std::uint32_t>(recorder.conditions[1]));
    outcome.condition = std::bit_cast<std::uint32_t>(recorder.conditions[0]);
  }
  return outcome;
}

// The loadings row after row through a system, on `threads` threads.
inline std::vector<LoadingOutcome> batchfit(const FactorisedSystem& system, const Stations& s,
                                            const std::vector<float>& loads, std::size_t count,
                                            std::int32_t threads) {
  const auto terms = static_cast<std::size_t>(system.terms());
  std::vector<float> coeff(count * terms), cl(count), cd(count), drag(count);
  std::vector<std::uint32_t> flags(count);
  const FitResults out{coeff, cl, cd, drag, flags};
  detail::fitloadings(system, loads, s.sref, out, {}, threads);
  std::vector<LoadingOutcome> outcomes(count);
  for (std::size_t k = 0; k < count; ++k) {
    LoadingOutcome& o = outcomes[k];
    o.coeff = bitsof(std::span<const float>(coeff).subspan(k * terms, terms));
    o.cl = std::bit_cast<std::uint32_t>(cl[k]);
    o.cd = std::bit_cast<std::uint32_t>(cd[k]);
    o.drag = std::bit_cast<std::uint32_t>(drag[k]);
    o.flags = flags[k];
    o.condition = std::bit_cast<std::uint32_t>(system.condition());
  }
  return outcomes;
}

// Loadings at the stations: smooth ones, and rows with zeros, not-a-number
// (quiet and signalling), infinities, loads whose quotient is subnormal,
// subnormal loads, huge and tiny loads.
inline std::vector<float> mixedloadings(const Stations& s, std::size_t count) {
  const std::size_t npts = s.y.size();
  std::vector<float> loads(count * npts);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (std::size_t k = 0; k < count; ++k) {
    float* row = loads.data() + k * npts;
    for (std::size_t i = 0; i < npts; ++i) {
      const float eta = 2.0f * s.y[i] / s.span;
      const float elliptic = std::sqrt(std::max(0.0f, 1.0f - eta * eta));
      row[i] = (1.0f + 0.1f * static_cast<float>(k)) * elliptic +
               0.01f * static_cast<float>((i * 7 + k * 3) % 11);
    }
    const std::size_t at = npts == 0 ? 0 : (k * 5) % npts;
    if (npts == 0) continue;
    switch (k % 12) {
      case 1: std::fill(row, row + npts, 0.0f); break;
      case 2: row[at] = nan; break;
      case 3: row[at] = inf; break;
      case 4: row[at] = -inf; break;
      case 5: row[at] = 1.0e-40f; break;  // a subnormal load
      case 6: row[at] = 1.0e-37f; break;  // a normal load, a subnormal quotient
      case 7: row[at] = std::bit_cast<float>(0x7FA00000u); break;  // signalling
      case 8: for (std::size_t i = 0; i < npts; ++i) row[i] *= 1.0e-33f; break;
      case 9: for (std::size_t i = 0; i < npts; ++i) row[i] *= 3.0e37f; break;
      case 10: row[at] = -0.0f; break;
      default: break;
    }
  }
  return loads;
}

// Every kernel the library has on this processor, the reference first.
inline std::vector<Kernel> everykernel() {
  std::vector<Kernel> kernels{Kernel::reference};
  for (const Kernel k : fastkernels()) kernels.push_back(k);
  return kernels;
}

inline std::string kernelname(Kernel kernel) {
  return kernel == Kernel::reference ? "reference" : nameof(kernel);
}

// The single fits of the loadings `which` among those given row after row.
inline std::vector<LoadingOutcome> singlefits(const Stations& s, const std::vector<float>& loads,
                                              const std::vector<std::size_t>& which, Kernel kernel,
                                              std::int32_t threads) {
  const std::size_t npts = s.y.size();
  std::vector<LoadingOutcome> singles;
  for (const std::size_t k : which) {
    singles.push_back(
        singlefit(s, std::span<const float>(loads).subspan(k * npts, npts), kernel, threads));
  }
  return singles;
}

// Every loading from 0 to count - 1.
inline std::vector<std::size_t> everyloading(std::size_t count) {
  std::vector<std::size_t> which;
  for (std::size_t k = 0; k < count; ++k) which.push_back(k);
  return which;
}

// The batch of `count` loadings through a system of `kernel` against the
// single fits `singles` of those in `which`, over the given thread counts.
inline void expectbatchlike(const std::vector<LoadingOutcome>& singles, const Stations& s,
                            Kernel kernel, const std::vector<float>& loads, std::size_t count,
                            const std::vector<std::int32_t>& threads,
                            const std::vector<std::size_t>& which, std::int32_t buildthreads = 8) {
  const std::size_t npts = s.y.size();
  Context ctx;
  ctx.kernel = kernel;
  ctx.threads = buildthreads;
  const FactorisedSystem system(s.y, s.span, s.terms, s.symloading, ctx);
  const std::uint32_t buildflags = system.buildflags();
  for (const std::int32_t t : threads) {
    const std::vector<LoadingOutcome> batch = batchfit(system, s, loads, count, t);
    for (std::size_t w = 0; w < which.size(); ++w) {
      EXPECT_TRUE(singles[w] == batch[which[w]])
          << kernelname(kernel) << ", " << t << " threads, " << npts << " stations, loading "
          << which[w] << ": " << describe(singles[w], batch[which[w]]);
      EXPECT_EQ(batch[which[w]].flags & buildflags, buildflags);
    }
  }
}

// The batch of `count` mixed loadings against the single fits of those in
// `which` (every one when it is empty), over the given thread counts.
inline void expectbatchlikesingles(const Stations& s, Kernel kernel, std::size_t count,
                                   const std::vector<std::int32_t>& threads,
                                   std::vector<std::size_t> which = {},
                                   std::int32_t singlethreads = 8) {
  const std::vector<float> loads = mixedloadings(s, count);
  if (which.empty()) which = everyloading(count);
  expectbatchlike(singlefits(s, loads, which, kernel, singlethreads), s, kernel, loads, count,
                  threads, which, singlethreads);
}

}  // namespace vortlindrag::testing
