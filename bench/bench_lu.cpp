// The factorisation of the fit's bordered matrix: the reference elimination
// against the fast one on one thread and on all threads, the steps around
// the elimination (norm, sweeps, solve), the whole fit, and OpenBLAS sgetrf
// (not exact, a speed peer only) on the same matrix.
//
// The matrix is that of npts cosine-spaced stations of a symmetric loading
// with the default number of terms, 2 npts: order n = 3 npts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/fast/kernelset.hpp"
#include "analysis/fast/lufast.hpp"
#include "analysis/fourierfit.hpp"
#include "analysis/lu.hpp"
#include "bordered.hpp"
#include "vortlin/vortlindrag.hpp"

extern "C" {
void sgetrf_(const int* m, const int* n, float* a, const int* lda, int* ipiv, int* info);
void openblas_set_num_threads(int threads);
}

namespace {

using vortlindrag::Context;
using vortlindrag::Kernel;
using vortlindrag::Matrix;

constexpr float span = 10.0f;

const Matrix& borderedof(std::int32_t n) {
  static std::vector<std::pair<std::int32_t, Matrix>> made;
  for (const auto& [order, matrix] : made) {
    if (order == n) return matrix;
  }
  made.emplace_back(n, vortlindrag::testing::cosineloadingmatrix(n / 3, 2 * (n / 3), true, span));
  return made.back().second;
}

void copyinto(const Matrix& from, Matrix& to) {
  std::copy(from.data().begin(), from.data().end(), to.data().begin());
}

std::int32_t allthreads() {
  return static_cast<std::int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}

void factorise(benchmark::State& state, Kernel kernel, std::int32_t threads) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const Matrix& original = borderedof(n);
  Matrix a;
  a.create(n);
  std::vector<std::int32_t> ipvt(static_cast<std::size_t>(n));
  Context ctx;
  ctx.kernel = kernel;
  ctx.threads = threads;
  float cond = 0.0f;
  for (auto _ : state) {
    state.PauseTiming();
    copyinto(original, a);
    state.ResumeTiming();
    vortlindrag::detail::ludecompose(a, ipvt, &cond, ctx);
    benchmark::DoNotOptimize(cond);
  }
  state.counters["threads"] = threads;
}

// The elimination alone, without the condition estimate that both share.
void eliminateonly(benchmark::State& state, bool fast, std::int32_t threads) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const Matrix& original = borderedof(n);
  Matrix a;
  a.create(n);
  std::vector<std::int32_t> ipvt(static_cast<std::size_t>(n));
  const vortlindrag::detail::KernelSet& kernels =
      *vortlindrag::detail::kernelset(Kernel::automatic);
  for (auto _ : state) {
    state.PauseTiming();
    copyinto(original, a);
    state.ResumeTiming();
    if (fast) {
      vortlindrag::detail::eliminatefast(a, ipvt, kernels, threads);
    } else {
      vortlindrag::detail::eliminate(a, ipvt);
    }
    benchmark::DoNotOptimize(ipvt.data());
  }
  state.counters["threads"] = threads;
}

// The factors of the bordered matrix and the estimate's vector after the
// sweeps, made once per order.
struct Factored {
  Matrix a;
  std::vector<std::int32_t> ipvt;
  std::vector<float> estimate;
};

const Factored& factoredof(std::int32_t n) {
  static std::vector<std::pair<std::int32_t, Factored>> made;
  for (const auto& [order, factored] : made) {
    if (order == n) return factored;
  }
  Factored f;
  f.a.create(n);
  copyinto(borderedof(n), f.a);
  f.ipvt.resize(static_cast<std::size_t>(n));
  vortlindrag::detail::eliminatefast(f.a, f.ipvt,
                                     *vortlindrag::detail::kernelset(Kernel::automatic), 0);
  f.estimate.resize(static_cast<std::size_t>(n));
  if (vortlindrag::detail::firstsweep(f.a, f.estimate))
    vortlindrag::detail::secondsweep(f.a, f.ipvt, f.estimate);
  made.emplace_back(n, std::move(f));
  return made.back().second;
}

// threads 0: the reference.
void norm(benchmark::State& state, std::int32_t threads) {
  const Matrix& a = borderedof(static_cast<std::int32_t>(state.range(0)));
  vortlindrag::detail::HelperTeam team(threads);
  for (auto _ : state) {
    benchmark::DoNotOptimize(threads == 0 ? vortlindrag::detail::columnsumnorm(a)
                                          : vortlindrag::detail::fastnorm(a, team));
  }
  state.counters["threads"] = threads;
}

bool firstsweepwith(Kernel kernel, const Matrix& a, std::span<float> work) {
  const vortlindrag::detail::KernelSet* kernels = vortlindrag::detail::kernelset(kernel);
  return kernels ? vortlindrag::detail::firstsweepwith(*kernels, a, work)
                 : vortlindrag::detail::firstsweep(a, work);
}

void firstsweep(benchmark::State& state, Kernel kernel) {
  const Factored& f = factoredof(static_cast<std::int32_t>(state.range(0)));
  std::vector<float> work(f.ipvt.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(firstsweepwith(kernel, f.a, work));
    benchmark::DoNotOptimize(work.data());
  }
}

void secondsweep(benchmark::State& state, Kernel kernel) {
  const Factored& f = factoredof(static_cast<std::int32_t>(state.range(0)));
  std::vector<float> work(f.ipvt.size());
  for (auto _ : state) {
    state.PauseTiming();
    vortlindrag::detail::firstsweep(f.a, work);
    state.ResumeTiming();
    if (const vortlindrag::detail::KernelSet* kernels = vortlindrag::detail::kernelset(kernel)) {
      vortlindrag::detail::secondsweepwith(*kernels, f.a, f.ipvt, work);
    } else {
      vortlindrag::detail::secondsweep(f.a, f.ipvt, work);
    }
    benchmark::DoNotOptimize(work.data());
  }
}

// The solve for the estimate's vector (not-a-number throughout for this
// matrix, whose estimate overflows) and for the fit's loads.
void solve(benchmark::State& state, Kernel kernel, bool estimate) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const Factored& f = factoredof(n);
  std::vector<float> rhs(static_cast<std::size_t>(n), 0.0f);
  for (std::int32_t i = 0; i < n / 3; ++i)
    rhs[static_cast<std::size_t>(i)] = 0.05f * static_cast<float>(1 + i % 7);
  const std::vector<float>& original = estimate ? f.estimate : rhs;
  std::vector<float> b(original.size());
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(original.begin(), original.end(), b.begin());
    state.ResumeTiming();
    vortlindrag::detail::solve(f.a, f.ipvt, b, kernel);
    benchmark::DoNotOptimize(b.data());
  }
}

// The fit's matrix for n/3 stations and 2n/3 terms: sines and transpose.
void bordered(benchmark::State& state, std::int32_t threads) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const std::vector<float> y = vortlindrag::testing::cosinestations(n / 3, span, true);
  std::vector<float> theta;
  for (const float station : y)
    theta.push_back(
        std::acos(static_cast<float>(static_cast<long double>(station) * (2.0L / span))));
  Matrix a;
  a.create(n);
  for (auto _ : state) {
    vortlindrag::detail::borderedmatrix(theta, n - n / 3, 1, threads, a);
    benchmark::DoNotOptimize(a.data().data());
  }
  state.counters["threads"] = threads;
}

void BM_BorderedMatrixOneThread(benchmark::State& state) { bordered(state, 1); }
void BM_BorderedMatrixAllThreads(benchmark::State& state) { bordered(state, allthreads()); }
void BM_NormReference(benchmark::State& state) { norm(state, 0); }
void BM_NormFastOneThread(benchmark::State& state) { norm(state, 1); }
void BM_NormFastAllThreads(benchmark::State& state) { norm(state, allthreads()); }
void BM_FirstSweepReference(benchmark::State& state) { firstsweep(state, Kernel::reference); }
void BM_FirstSweepFast(benchmark::State& state) { firstsweep(state, Kernel::automatic); }
void BM_SecondSweepReference(benchmark::State& state) { secondsweep(state, Kernel::reference); }
void BM_SecondSweepFast(benchmark::State& state) { secondsweep(state, Kernel::automatic); }
void BM_SolveEstimateReference(benchmark::State& state) { solve(state, Kernel::reference, true); }
void BM_SolveEstimateFast(benchmark::State& state) { solve(state, Kernel::automatic, true); }
void BM_SolveLoadsReference(benchmark::State& state) { solve(state, Kernel::reference, false); }
void BM_SolveLoadsFast(benchmark::State& state) { solve(state, Kernel::automatic, false); }

void BM_EliminateReference(benchmark::State& state) { eliminateonly(state, false, 1); }
void BM_EliminateFastOneThread(benchmark::State& state) { eliminateonly(state, true, 1); }
void BM_EliminateFastAllThreads(benchmark::State& state) {
  eliminateonly(state, true, allthreads());
}

void BM_LudecomposeReference(benchmark::State& state) { factorise(state, Kernel::reference, 1); }
void BM_LudecomposeFastOneThread(benchmark::State& state) {
  factorise(state, Kernel::automatic, 1);
}
void BM_LudecomposeFastAllThreads(benchmark::State& state) {
  factorise(state, Kernel::automatic, allthreads());
}

void sgetrf(benchmark::State& state, std::int32_t threads) {
  const auto n = static_cast<int>(state.range(0));
  const Matrix& original = borderedof(n);
  Matrix a;
  a.create(n);
  std::vector<int> ipiv(static_cast<std::size_t>(n));
  openblas_set_num_threads(threads);
  for (auto _ : state) {
    state.PauseTiming();
    copyinto(original, a);
    state.ResumeTiming();
    int info = 0;
    sgetrf_(&n, &n, a.data().data(), &n, ipiv.data(), &info);
    benchmark::DoNotOptimize(info);
  }
  state.counters["threads"] = threads;
}

void BM_OpenblasSgetrfOneThread(benchmark::State& state) { sgetrf(state, 1); }
void BM_OpenblasSgetrfAllThreads(benchmark::State& state) { sgetrf(state, allthreads()); }

// The whole fit of computefouriercoefficients for npts stations.
void fit(benchmark::State& state, Kernel kernel, std::int32_t threads) {
  const auto npts = static_cast<std::int32_t>(state.range(0));
  const std::vector<float> y = vortlindrag::testing::cosinestations(npts, span, true);
  std::vector<float> ccl(y.size());
  for (std::size_t i = 0; i < y.size(); ++i) {
    const float t = 2.0f * y[i] / span;
    ccl[i] = 2.0f * std::sqrt(std::max(0.0f, 1.0f - t * t));
  }
  std::vector<float> coeff(static_cast<std::size_t>(2 * npts));
  Context ctx;
  ctx.kernel = kernel;
  ctx.threads = threads;
  for (auto _ : state) {
    vortlindrag::computefouriercoefficients(y, ccl, span, 1, coeff, ctx);
    benchmark::DoNotOptimize(coeff.data());
  }
  state.counters["threads"] = threads;
}

void BM_FitReference(benchmark::State& state) { fit(state, Kernel::reference, 1); }
void BM_FitFastOneThread(benchmark::State& state) { fit(state, Kernel::automatic, 1); }
void BM_FitFastAllThreads(benchmark::State& state) { fit(state, Kernel::automatic, allthreads()); }

// Side by side in one run, medians of a few repetitions.
#define VORTLIN_ORDERS(bm)            \
  BENCHMARK(bm)                       \
      ->Arg(300)                      \
      ->Arg(1000)                     \
      ->Arg(3000)                     \
      ->Unit(benchmark::kMillisecond) \
      ->UseRealTime()                 \
      ->Repetitions(5)                \
      ->ReportAggregatesOnly(true)

// The steps around the elimination at the order of a 1000-station deck.
#define VORTLIN_STEP(bm)              \
  BENCHMARK(bm)                       \
      ->Arg(3000)                     \
      ->Unit(benchmark::kMillisecond) \
      ->UseRealTime()                 \
      ->Repetitions(5)                \
      ->ReportAggregatesOnly(true)

VORTLIN_STEP(BM_BorderedMatrixOneThread);
VORTLIN_STEP(BM_BorderedMatrixAllThreads);
VORTLIN_STEP(BM_NormReference);
VORTLIN_STEP(BM_NormFastOneThread);
VORTLIN_STEP(BM_NormFastAllThreads);
VORTLIN_STEP(BM_FirstSweepReference);
VORTLIN_STEP(BM_FirstSweepFast);
VORTLIN_STEP(BM_SecondSweepReference);
VORTLIN_STEP(BM_SecondSweepFast);
VORTLIN_STEP(BM_SolveEstimateReference);
VORTLIN_STEP(BM_SolveEstimateFast);
VORTLIN_STEP(BM_SolveLoadsReference);
VORTLIN_STEP(BM_SolveLoadsFast);

VORTLIN_ORDERS(BM_LudecomposeReference)->Iterations(1);
BENCHMARK(BM_EliminateReference)
    ->Arg(3000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_EliminateFastOneThread)
    ->Arg(3000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_EliminateFastAllThreads)
    ->Arg(3000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
VORTLIN_ORDERS(BM_LudecomposeFastOneThread);
VORTLIN_ORDERS(BM_LudecomposeFastAllThreads);
VORTLIN_ORDERS(BM_OpenblasSgetrfOneThread);
VORTLIN_ORDERS(BM_OpenblasSgetrfAllThreads);
BENCHMARK(BM_FitReference)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FitFastOneThread)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FitFastAllThreads)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
