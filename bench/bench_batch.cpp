// Many loadings at the same stations: the factorised system's batch against
// a loop of single fits (computefouriercoefficients, liftanddrag and the
// one-call drag taken from the fit, as the Python fit and the program make
// them). Each benchmark reports its time per loading as the inverse of
// items_per_second; the batch's own time includes building and factorising
// its system once.
//
// Stations are cosine-spaced over the half span of a symmetric loading with
// the default number of terms, 2 npts: order n = 3 npts.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bordered.hpp"
#include "vortlin/factorised.hpp"
#include "vortlin/vortlindrag.hpp"

namespace {

using vortlindrag::Context;

constexpr float span = 10.0f;
constexpr float sref = 20.0f;

struct Sweep {
  std::vector<float> y;
  std::vector<float> loads;  // row after row
  std::int32_t terms = 0;
  std::size_t count = 0;
};

// count loadings: elliptic ones of varying strength with a small twist.
Sweep sweepof(std::int32_t npts, std::size_t count) {
  Sweep s;
  s.y = vortlindrag::testing::cosinestations(npts, span, true);
  s.terms = 2 * npts;
  s.count = count;
  s.loads.resize(count * static_cast<std::size_t>(npts));
  for (std::size_t k = 0; k < count; ++k) {
    for (std::int32_t i = 0; i < npts; ++i) {
      const float eta = 2.0f * s.y[static_cast<std::size_t>(i)] / span;
      s.loads[k * static_cast<std::size_t>(npts) + static_cast<std::size_t>(i)] =
          (0.5f + 0.001f * static_cast<float>(k)) * std::sqrt(1.0f - eta * eta) * (1.0f + 0.1f * eta);
    }
  }
  return s;
}

// Where a sweep's fits go.
struct Outputs {
  explicit Outputs(const Sweep& s)
      : coeff(s.count * static_cast<std::size_t>(s.terms)), cl(s.count), cd(s.count),
        drag(s.count), flags(s.count) {}
  vortlindrag::FitResults results() { return {coeff, cl, cd, drag, flags}; }
  std::vector<float> coeff, cl, cd, drag;
  std::vector<std::uint32_t> flags;
};

void batch(benchmark::State& state, std::int32_t threads) {
  const Sweep s = sweepof(static_cast<std::int32_t>(state.range(0)), 1000);
  Context ctx;
  ctx.threads = threads;
  Outputs out(s);
  for (auto _ : state) {
    const vortlindrag::FactorisedSystem system(s.y, span, s.terms, 1, ctx);
    system.fit(s.loads, sref, out.results(), ctx);
    benchmark::DoNotOptimize(out.cl.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(s.count));
}

// The solve alone of `count` loadings, the system made before the timing.
void batchsolve(benchmark::State& state, std::int32_t threads, std::size_t count) {
  const Sweep s = sweepof(static_cast<std::int32_t>(state.range(0)), count);
  Context ctx;
  ctx.threads = threads;
  const vortlindrag::FactorisedSystem system(s.y, span, s.terms, 1, ctx);
  Outputs out(s);
  for (auto _ : state) {
    system.fit(s.loads, sref, out.results(), ctx);
    benchmark::DoNotOptimize(out.cl.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(s.count));
}

// A loop of single fits over the first `fits` loadings.
void singles(benchmark::State& state, std::int32_t threads, std::size_t fits) {
  const Sweep s = sweepof(static_cast<std::int32_t>(state.range(0)), fits);
  Context ctx;
  ctx.threads = threads;
  const auto npts = s.y.size();
  std::vector<float> coeff(static_cast<std::size_t>(s.terms));
  for (auto _ : state) {
    for (std::size_t k = 0; k < fits; ++k) {
      const std::span<const float> ccl(s.loads.data() + k * npts, npts);
      vortlindrag::computefouriercoefficients(s.y, ccl, span, 1, coeff, ctx);
      const vortlindrag::LiftAndDrag result = vortlindrag::liftanddrag(1, coeff, span, sref, ctx);
      benchmark::DoNotOptimize(result);
      benchmark::DoNotOptimize(vortlindrag::dragfromcoefficients(1, coeff, span, ctx));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(fits));
}

// The system alone: its matrix built and factorised.
void BM_build_onethread(benchmark::State& state) {
  const Sweep s = sweepof(static_cast<std::int32_t>(state.range(0)), 1);
  Context ctx;
  ctx.threads = 1;
  for (auto _ : state) {
    const vortlindrag::FactorisedSystem system(s.y, span, s.terms, 1, ctx);
    benchmark::DoNotOptimize(system.condition());
  }
}

void BM_batch_onethread(benchmark::State& state) { batch(state, 1); }
void BM_batchsolve_onethread(benchmark::State& state) { batchsolve(state, 1, 1000); }
// A few loadings a call, as a cached single fit sends them: range(1) of them.
void BM_few_onethread(benchmark::State& state) {
  batchsolve(state, 1, static_cast<std::size_t>(state.range(1)));
}
void BM_singles_onethread(benchmark::State& state) { singles(state, 1, 20); }
void BM_batch_allthreads(benchmark::State& state) { batch(state, 0); }
void BM_singles_allthreads(benchmark::State& state) { singles(state, 0, 2); }

BENCHMARK(BM_build_onethread)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_batch_onethread)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_batchsolve_onethread)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_few_onethread)
    ->ArgsProduct({{100, 1000}, {1, 2, 4, 5, 6, 7, 8, 9}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_singles_onethread)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_batch_allthreads)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_singles_allthreads)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
