// The factorisation of the fit's bordered matrix: the reference elimination
// against the fast one on one thread and on all threads, the steps around
// the elimination (norm, sweeps, solve), the batched solve's substitutions,
// the whole fit, and OpenBLAS sgetrf (not exact, a speed peer only) on the
// same matrix.
//
// The ceiling: the tile kernel's own step, and the batched solve's, with
// their data in the first-level cache, measured first in the same run on one
// thread and on all threads at once, each thread on a processor of its own
// timing its own loop, the threads' rates added as pinned processes' are;
// beside it a panel's 64-step call, and a panel's calls streamed over a
// whole panel's multipliers. The fast elimination and the batched
// solve print beside their times their exact updates per second
// ("updates/s") and that rate's fraction of the ceiling for their thread
// count ("ceiling"), so that the fraction means the same on any machine and
// at any load of it.
//
// The matrix is that of npts cosine-spaced stations of a symmetric loading
// with the default number of terms, 2 npts: order n = 3 npts.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/fast/kernels/batchkernel.hpp"
#include "analysis/fast/kernels/tilekernel.hpp"
#include "analysis/fast/kernelset.hpp"
#include "analysis/fast/lufast.hpp"
#include "analysis/fourierfit.hpp"
#include "analysis/helperthreads.hpp"
#include "analysis/lu.hpp"
#include "bordered.hpp"
#include "vortlin/vortlindrag.hpp"

extern "C" {
// Fortran calling convention: each argument goes by address, the scalars too, so a caller needs
// named variables for the order and the status.
void sgetrf_(const int* m, const int* n, float* a, const int* lda, int* ipiv, int* info);
// A setting of the whole process that stays in force until the next call, so each sgetrf run sets
// its own count before its loop.
void openblas_set_num_threads(int threads);
}

namespace {

using vortlindrag::Context;
using vortlindrag::Kernel;
using vortlindrag::Matrix;

constexpr float span = 10.0f;

// make(n)'s value, made once per order n and kept (at a fixed address) for
// the rest of the run; one store per caller.
template <typename Make>
const auto& onceperorder(std::int32_t n, Make make) {
  using Made = decltype(make(n));
  static std::deque<std::pair<std::int32_t, Made>> made;
  for (const auto& [order, value] : made) {
    if (order == n) return value;
  }
  made.emplace_back(n, make(n));
  return made.back().second;
}

const Matrix& borderedof(std::int32_t n) {
  return onceperorder(n, [](std::int32_t order) {
    return vortlindrag::testing::cosineloadingmatrix(order / 3, 2 * (order / 3), true, span);
  });
}

// Copies elements only and neither allocates nor sets the order: the target must already have been
// created with room for all elements of the source.
void copyinto(const Matrix& from, Matrix& to) {
  std::copy(from.data().begin(), from.data().end(), to.data().begin());
}

std::int32_t allthreads() {
  return static_cast<std::int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}

// The factors of the bordered matrix and the estimate's vector after the
// sweeps, made once per order.
struct Factored {
  // Both factors in the place of the matrix, as the elimination leaves them.
  Matrix a;
  std::vector<std::int32_t> ipvt;
  std::vector<float> estimate;
};

const Factored& factoredof(std::int32_t n) {
  return onceperorder(n, [](std::int32_t order) {
    Factored f;
    f.a.create(order);
    copyinto(borderedof(order), f.a);
    f.ipvt.resize(static_cast<std::size_t>(order));
    vortlindrag::detail::eliminatefast(f.a, f.ipvt,
                                       *vortlindrag::detail::kernelset(Kernel::automatic), 0);
    f.estimate.resize(static_cast<std::size_t>(order));
    if (vortlindrag::detail::firstsweep(f.a, f.estimate))
      vortlindrag::detail::secondsweep(f.a, f.ipvt, f.estimate);
    return f;
  });
}

const vortlindrag::detail::KernelSet& fastkernels() {
  return *vortlindrag::detail::kernelset(Kernel::automatic);
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double best(const std::vector<double>& values) {
  return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

// The tile ceilings of the ceiling benchmarks, updates per second, per
// thread count: one rate per repetition, the best used (on a shared machine
// a repetition that lost its processor for a while is no ceiling).
std::map<std::int32_t, std::vector<double>> tileceilings;

// Beside a timed step: its exact updates per second over the timed
// iterations, and that rate's fraction of the ceiling measured beside it.
void reportrate(benchmark::State& state, std::int32_t threads, double updates, double timed,
                double ceiling) {
  const double rate = timed > 0.0 ? updates / timed : 0.0;
  state.counters["threads"] = threads;
  state.counters["updates/s"] = rate;
  if (ceiling > 0.0) state.counters["ceiling"] = rate / ceiling;
}

// One thread's loop of the tile kernel: the set's tallest tile (32 rows of
// the AVX2 set, 64 of the 512-bit one) through a list of steps, the tile,
// its blocks of a panel's 64 steps of multipliers (16 or 32 KB) and the
// pivot-row values in the first-level cache. Values near 1, multipliers
// near 2^-10: every product and value in the kernel's range, a halfway case
// as rare as in a real tile. The tile starts from the same values every
// call. With 256 steps a call (the panel's multipliers 4 times over) the
// call's own work is spread thin: that is the step, the ceiling; with 64, a
// panel's call as the elimination makes it.
constexpr std::int32_t panelsteps = 64;
constexpr std::int32_t ceilingsteps = 256;

// The made-up values' source: a linear congruential sequence, its top 24
// bits as a float in [0, 1).
class Uniform {
public:
  explicit Uniform(std::uint32_t seed) : r_(seed) {}
  float next() {
    r_ = r_ * 1664525u + 1013904223u;
    return static_cast<float>(r_ >> 8) / 16777216.0f;
  }

private:
  std::uint32_t r_;
};

struct CeilingTile {
  static constexpr std::size_t blockstride =
      static_cast<std::size_t>(vortlindrag::detail::kernels::blockrows) * panelsteps;
  static constexpr std::int32_t rows = vortlindrag::detail::kernels::tallrows;
  alignas(64) float start[rows];
  alignas(64) float x[rows];
  alignas(64) double packed[rows / vortlindrag::detail::kernels::blockrows * blockstride];
  std::int32_t step[ceilingsteps];
  double s[ceilingsteps];

  CeilingTile() {
    Uniform u(12345);
    for (float& v : start) v = 0.5f + u.next();
    for (double& m : packed) m = static_cast<double>((u.next() - 0.5f) * (1.0f / 512.0f));
    for (std::int32_t t = 0; t < ceilingsteps; ++t) {
      step[t] = t % panelsteps;
      s[t] = static_cast<double>(0.25f + u.next());
    }
  }

  // Updates made by `calls` calls of `steps` steps.
  double run(const vortlindrag::detail::kernels::TileKernels& k, std::int64_t calls,
             std::int32_t steps) {
    const vortlindrag::detail::kernels::StepList list{step, s, steps};
    const bool tall = k.tallest == rows;
    const vortlindrag::detail::kernels::TileUpdate update = tall ? k.rows64 : k.rows32;
    for (std::int64_t c = 0; c < calls; ++c) {
      std::copy(start, start + k.tallest, x);
      benchmark::DoNotOptimize(update(x, packed, blockstride, list));
      benchmark::ClobberMemory();
    }
    return static_cast<double>(calls) * k.tallest * steps;
  }
};

// The batched solve's step: 8 loadings through made-up factors of order
// 256, the loadings (16 KB) in the first-level cache and the factors
// (256 KB) in the second. With the factors in the first-level cache too
// (order 64) the kernel runs slower: each of its steps has work of its own
// (the interchange, the lanes' verdict) worth tens of row updates, spread
// over 32 rows on average there and over 128 here.
constexpr std::int32_t ceilingorder = 256;

// Exact updates of one batched substitution of order n: n (n - 1) per lane,
// forward and back, on every one of its 8 lanes.
double batchupdates(std::int32_t n) {
  return static_cast<double>(n) * (n - 1) * vortlindrag::detail::kernels::batchlanes;
}

// While it lives, the calling thread runs on processor `member` of the
// process's own processors alone (none where there are fewer), and on its
// earlier ones again after. The library's team lets the system place its
// threads; for a ceiling the bench places them itself, one to a processor:
// left to the system, woken threads share a processor for a scheduler tick
// or more (members seen starting 2 to 17 ms late in rounds of 10 to 14 ms
// of work; bench/RESULTS.md).
class OwnProcessor {
public:
  OwnProcessor(std::int32_t member, bool wanted) {
    if (!wanted) return;
    if (pthread_getaffinity_np(pthread_self(), sizeof before_, &before_) != 0) return;
    std::int32_t seen = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (!CPU_ISSET(cpu, &before_) || seen++ != member) continue;
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      pinned_ = pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0;
      return;
    }
  }
  ~OwnProcessor() {
    if (pinned_) pthread_setaffinity_np(pthread_self(), sizeof before_, &before_);
  }
  OwnProcessor(const OwnProcessor&) = delete;
  OwnProcessor& operator=(const OwnProcessor&) = delete;

private:
  cpu_set_t before_{};
  bool pinned_ = false;
};

enum class Placement { system, ownprocessor };

// Each of the team's threads runs loop(member) at the same time; the updates
// per second of them all. The team is started before, outside the timing.
// A negative count from any thread makes the result negative.
//
// On their own processors (a ceiling) the members first wait for one another,
// each on its processor, and then each times its own loop: the rate is the
// sum of the members' own rates, what as many pinned processes give added
// up. Timed from before the team is woken to after the last member ends, the
// same round also counts the members' wake-up, their moves to their
// processors and a start one after another (a few milliseconds for a
// member when its processor was busy with another member a moment before),
// which read 15 threads' ceiling at a quarter to a half of the pinned
// processes' sum; `round`, when asked for, receives that rate.
template <typename Loop>
double together(vortlindrag::detail::HelperTeam& team, Loop loop,
                Placement placement = Placement::system, double* round = nullptr) {
  const std::int32_t threads = team.size();
  const bool own = placement == Placement::ownprocessor;
  std::vector<double> updates(static_cast<std::size_t>(threads), 0.0);
  std::vector<double> timed(static_cast<std::size_t>(threads), 0.0);
  std::atomic<std::int32_t> placed{0};
  const auto start = std::chrono::steady_clock::now();
  team.run(threads, [&](std::int32_t member) {
    const OwnProcessor processor(member, own);
    if (own) {
      placed.fetch_add(1);
      while (placed.load() < threads) std::this_thread::yield();
    }
    const auto mine = std::chrono::steady_clock::now();
    updates[static_cast<std::size_t>(member)] = loop(member);
    timed[static_cast<std::size_t>(member)] = seconds(mine);
  });
  const double wall = seconds(start);
  double total = 0.0;
  double rates = 0.0;
  for (std::int32_t m = 0; m < threads; ++m) {
    const double u = updates[static_cast<std::size_t>(m)];
    if (u < 0.0) return -1.0;
    total += u;
    rates += u / timed[static_cast<std::size_t>(m)];
  }
  if (round) *round = total / wall;
  return own ? rates : total / wall;
}

// The ceilings of each kernel set's tallest tile on one thread, measured
// side by side: updates per second, the best of the repetitions.
std::map<Kernel, std::vector<double>> setceilings;

// steps: ceilingsteps for the ceiling, panelsteps for a panel's call,
// reported as its fraction of the ceiling. A kernel other than automatic:
// that set's own ceiling, on one thread.
void tileceiling(benchmark::State& state, std::int32_t threads, std::int32_t steps,
                 Kernel kernel = Kernel::automatic) {
  vortlindrag::detail::HelperTeam team(threads);
  const vortlindrag::detail::KernelSet& set = *vortlindrag::detail::kernelset(kernel);
  if (vortlindrag::detail::kernelof(&set) != kernel && kernel != Kernel::automatic) {
    state.SkipWithError("this processor lacks the kernel set");
    return;
  }
  const vortlindrag::detail::kernels::TileKernels& k = set.elimination;
  const std::int64_t calls = 2048 * 1024 / steps;  // about 0.1 s
  std::vector<CeilingTile> tiles(static_cast<std::size_t>(threads));
  double rate = 0.0;
  double round = 0.0;
  for (auto _ : state) {
    rate = together(
        team,
        [&](std::int32_t member) {
          return tiles[static_cast<std::size_t>(member)].run(k, calls, steps);
        },
        Placement::ownprocessor, &round);
  }
  state.counters["threads"] = threads;
  state.counters["updates/s"] = rate;
  state.counters["round"] = round;
  state.counters["ns/update"] = rate > 0.0 ? threads * 1e9 / rate : 0.0;
  if (kernel != Kernel::automatic) {
    setceilings[kernel].push_back(rate);
  } else if (steps == ceilingsteps) {
    tileceilings[threads].push_back(rate);
  } else if (const double ceiling = best(tileceilings[threads]); ceiling > 0.0) {
    state.counters["ceiling"] = rate / ceiling;
  }
}

// A panel's tile calls as the trailing update makes them, with nothing else
// between them: the multipliers of a whole panel at order 3000 (94 tiles of
// 32 rows, 16 KB each, 1.5 MB: more than the second-level cache), shared by
// every thread as the panel is, and 8 columns of their own that take every
// tile in turn, each tile's 64 steps served to the 8 columns while it is in
// the first-level cache. Against the ceiling it shows what the calls lose
// to a panel's multipliers coming from the shared cache, the first column
// of every tile included.
struct StreamedPanel {
  static constexpr std::int32_t rows = 3008;  // 94 tiles of 32
  static constexpr std::int32_t tiles = rows / vortlindrag::detail::kernels::widerows;
  static constexpr std::int32_t columns = 8;
  std::vector<double> packed;
  std::int32_t step[panelsteps];
  double s[panelsteps];

  StreamedPanel() : packed(static_cast<std::size_t>(tiles) * 4 * CeilingTile::blockstride) {
    Uniform u(54321);
    for (double& m : packed) m = static_cast<double>((u.next() - 0.5f) * (1.0f / 512.0f));
    for (std::int32_t t = 0; t < panelsteps; ++t) {
      step[t] = t;
      s[t] = static_cast<double>(0.25f + u.next());
    }
  }
};

struct StreamedColumns {
  std::vector<float> start;
  std::vector<float> x;

  StreamedColumns()
      : start(static_cast<std::size_t>(StreamedPanel::rows) * StreamedPanel::columns),
        x(start.size()) {
    Uniform u(777);
    for (float& v : start) v = 0.5f + u.next();
  }

  // Updates made by `passes` passes of the columns over every tile, the
  // columns starting from the same values each pass.
  double run(const vortlindrag::detail::kernels::TileKernels& k, const StreamedPanel& p,
             std::int32_t passes) {
    using vortlindrag::detail::kernels::widerows;
    const vortlindrag::detail::kernels::StepList list{p.step, p.s, panelsteps};
    for (std::int32_t pass = 0; pass < passes; ++pass) {
      std::copy(start.begin(), start.end(), x.begin());
      for (std::int32_t t = 0; t < StreamedPanel::tiles; ++t) {
        const double* tile =
            p.packed.data() + static_cast<std::size_t>(t) * 4 * CeilingTile::blockstride;
        for (std::int32_t c = 0; c < StreamedPanel::columns; ++c) {
          float* column = x.data() + static_cast<std::size_t>(c) * StreamedPanel::rows;
          if (!k.rows32(column + t * widerows, tile, CeilingTile::blockstride, list)) return -1.0;
        }
      }
      benchmark::ClobberMemory();
    }
    return static_cast<double>(passes) * StreamedPanel::rows * StreamedPanel::columns * panelsteps;
  }
};

void tilestream(benchmark::State& state, std::int32_t threads) {
  vortlindrag::detail::HelperTeam team(threads);
  const vortlindrag::detail::kernels::TileKernels& k = fastkernels().elimination;
  const StreamedPanel panel;
  std::vector<StreamedColumns> columns(static_cast<std::size_t>(threads));
  double rate = 0.0;
  for (auto _ : state) {
    rate = together(
        team,
        [&](std::int32_t member) {
          return columns[static_cast<std::size_t>(member)].run(k, panel, 64);
        },
        Placement::ownprocessor);
  }
  if (rate <= 0.0) {
    state.SkipWithError("a tile left the kernel's window");
    return;
  }
  state.counters["threads"] = threads;
  state.counters["updates/s"] = rate;
  if (const double ceiling = best(tileceilings[threads]); ceiling > 0.0)
    state.counters["ceiling"] = rate / ceiling;
}

// Ceiling samples taken between the timed iterations of a step, on as many
// threads as the step runs on, so that the ceiling and the step meet the
// same machine: its clock and the other work on it change within seconds.
class TileSampler {
public:
  explicit TileSampler(std::int32_t threads, Kernel kernel = Kernel::automatic)
      : team_(threads), tiles_(static_cast<std::size_t>(threads)), kernel_(kernel) {}

  // About 10 ms of the tile step on every thread.
  void sample() {
    const vortlindrag::detail::kernels::TileKernels& k =
        vortlindrag::detail::kernelset(kernel_)->elimination;
    samples_.push_back(together(
        team_,
        [&](std::int32_t member) {
          return tiles_[static_cast<std::size_t>(member)].run(k, 8192, ceilingsteps);
        },
        Placement::ownprocessor));
  }
  double median() const {
    std::vector<double> v = samples_;
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
  }

private:
  vortlindrag::detail::HelperTeam team_;
  std::vector<CeilingTile> tiles_;
  Kernel kernel_;
  std::vector<double> samples_;
};

// The loads of 8 loadings at the stations of the bordered matrix of order n,
// elliptic with a small twist (as bench_batch's), in the lanes of a batch,
// row after row. At order 300 every lane of them stays on the double path;
// at 1000, 1500 and 3000 this matrix's lanes leave it (not timed).
std::vector<double> ellipticlanes(std::int32_t n) {
  constexpr std::int32_t lanes = vortlindrag::detail::kernels::batchlanes;
  const std::vector<float> y = vortlindrag::testing::cosinestations(n / 3, span, true);
  std::vector<float> ccl(y.size());
  std::vector<float> rhs(y.size());
  std::vector<double> rows(static_cast<std::size_t>(n) * lanes, 0.0);
  for (std::int32_t l = 0; l < lanes; ++l) {
    for (std::size_t i = 0; i < y.size(); ++i) {
      const float t = 2.0f * y[i] / span;
      ccl[i] = (0.5f + 0.001f * static_cast<float>(l)) * std::sqrt(std::max(0.0f, 1.0f - t * t)) *
               (1.0f + 0.1f * t);
    }
    vortlindrag::detail::loads(ccl, span, rhs);
    for (std::size_t i = 0; i < rhs.size(); ++i)
      rows[i * lanes + static_cast<std::size_t>(l)] = static_cast<double>(rhs[i]);
  }
  return rows;
}

// For the batched solve's ceiling: factors of order n made up so that every
// value stays near 1 (multipliers and the upper triangle of magnitude below
// 2^-6, a diagonal near 1, no interchange) and 8 loadings near 1; every lane
// stays on the double path and no value comes near a subnormal.
struct MadeUp {
  Factored f;
  std::vector<double> rows;
};

const MadeUp& madeup(std::int32_t n) {
  return onceperorder(n, [](std::int32_t order) {
    MadeUp m;
    Uniform u(54321);
    m.f.a.create(order);
    m.f.ipvt.resize(static_cast<std::size_t>(order));
    for (std::int32_t j = 0; j < order; ++j) {
      const std::span<float> column = m.f.a.column(j + 1);
      for (std::int32_t i = 0; i < order; ++i)
        column[static_cast<std::size_t>(i)] =
            i == j ? 1.0f + 0.25f * u.next() : (u.next() - 0.5f) * (1.0f / 32.0f);
      m.f.ipvt[static_cast<std::size_t>(j)] = j + 1;
    }
    m.rows.resize(static_cast<std::size_t>(order) * vortlindrag::detail::kernels::batchlanes);
    for (double& v : m.rows) v = static_cast<double>(0.5f + u.next());
    return m;
  });
}

// 8 loadings through factors, from the same start every call.
struct BatchSystem {
  const Factored* f;
  std::vector<double> start;
  std::vector<double> b;

  BatchSystem(const Factored& factored, std::vector<double> rows)
      : f(&factored), start(std::move(rows)), b(start) {}

  // Updates made, or -1 when a lane left the double path.
  double run(const vortlindrag::detail::KernelSet& k, std::int64_t calls) {
    const auto n = static_cast<std::int32_t>(f->ipvt.size());
    constexpr std::uint32_t all = (1u << vortlindrag::detail::kernels::batchlanes) - 1;
    for (std::int64_t c = 0; c < calls; ++c) {
      std::copy(start.begin(), start.end(), b.begin());
      if (k.batch.substitute(f->a.data().data(), n, f->ipvt.data(), b.data(), all) != all)
        return -1.0;
      benchmark::ClobberMemory();
    }
    return static_cast<double>(calls) * batchupdates(n);
  }
};

void batchceiling(benchmark::State& state, std::int32_t threads,
                  Kernel kernel = Kernel::automatic) {
  vortlindrag::detail::HelperTeam team(threads);
  const vortlindrag::detail::KernelSet& k = *vortlindrag::detail::kernelset(kernel);
  if (kernel != Kernel::automatic && vortlindrag::detail::kernelof(&k) != kernel) {
    state.SkipWithError("this processor lacks the kernel set");
    return;
  }
  constexpr std::int64_t calls = 400;  // about 0.1 s
  const MadeUp& m = madeup(ceilingorder);
  std::vector<BatchSystem> systems(static_cast<std::size_t>(threads), BatchSystem(m.f, m.rows));
  double rate = 0.0;
  for (auto _ : state) {
    rate = together(
        team,
        [&](std::int32_t member) {
          return systems[static_cast<std::size_t>(member)].run(k, calls);
        },
        Placement::ownprocessor);
  }
  if (rate <= 0.0) {
    state.SkipWithError("a lane left the double path");
    return;
  }
  state.counters["threads"] = threads;
  state.counters["updates/s"] = rate;
}

// The batched substitutions of the order-n factors, one batch of 8 loadings
// per thread, all threads at once on the same factors (as the factorised
// system shares them).
void batchsolve(benchmark::State& state, std::int32_t threads) {
  vortlindrag::detail::HelperTeam team(threads);
  const vortlindrag::detail::KernelSet& k = fastkernels();
  const Factored& f = factoredof(static_cast<std::int32_t>(state.range(0)));
  std::vector<BatchSystem> systems(
      static_cast<std::size_t>(threads),
      BatchSystem(f, ellipticlanes(static_cast<std::int32_t>(state.range(0)))));
  // The ceiling just before and just after the timed loop, on the same team.
  const MadeUp& m = madeup(ceilingorder);
  std::vector<BatchSystem> ceilingsystems(static_cast<std::size_t>(threads),
                                          BatchSystem(m.f, m.rows));
  auto ceilingrate = [&] {
    return together(
        team,
        [&](std::int32_t member) {
          return ceilingsystems[static_cast<std::size_t>(member)].run(k, 100);
        },
        Placement::ownprocessor);
  };
  const double before = ceilingrate();
  bool left = false;
  double timed = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    left |= together(team, [&](std::int32_t member) {
              return systems[static_cast<std::size_t>(member)].run(k, 1);
            }) < 0.0;
    timed += seconds(start);
  }
  const double after = ceilingrate();
  const double updates =
      batchupdates(f.a.order()) * threads * static_cast<double>(state.iterations());
  if (left || before < 0.0 || after < 0.0) {
    state.SkipWithError("a lane left the double path");
    return;
  }
  reportrate(state, threads, updates, timed, 0.5 * (before + after));
}

// The exact updates of the elimination that made these factors: at step k,
// one for each nonzero multiplier and nonzero pivot-row value, the updates
// the fast elimination cannot leave out.
double eliminationupdates(const Factored& f) {
  const auto n = static_cast<std::int32_t>(f.ipvt.size());
  std::vector<std::int64_t> rowcount(static_cast<std::size_t>(n), 0);
  for (std::int32_t j = 0; j < n; ++j) {
    const std::span<const float> column = f.a.column(j + 1);
    for (std::int32_t k = 0; k < j; ++k)
      rowcount[static_cast<std::size_t>(k)] += column[static_cast<std::size_t>(k)] != 0.0f;
  }
  double updates = 0.0;
  for (std::int32_t k = 0; k < n - 1; ++k) {
    const std::span<const float> column = f.a.column(k + 1);
    std::int64_t below = 0;
    for (std::int32_t i = k + 1; i < n; ++i) below += column[static_cast<std::size_t>(i)] != 0.0f;
    updates +=
        static_cast<double>(below) * static_cast<double>(rowcount[static_cast<std::size_t>(k)]);
  }
  return updates;
}

// Times ludecompose as a whole, condition estimate included. The matrix and pivot storage are made
// once before the loop, so no allocation of theirs is timed.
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
    // The factors replace the matrix, so each iteration needs the original back; without the copy
    // the second iteration would factorise the first one's factors. At order 3000 the copy moves 9
    // million floats, 36 MB, hence the stopped clock.
    state.PauseTiming();
    copyinto(original, a);
    state.ResumeTiming();
    vortlindrag::detail::ludecompose(a, ipvt, &cond, ctx);
    benchmark::DoNotOptimize(cond);
  }
  state.counters["threads"] = threads;
}

// The elimination alone, without the condition estimate that both share.
// Its "ceiling" is the widest set's (automatic's) step; with a set of its
// own, "ownceiling" is the fraction of that set's step.
void eliminateonly(benchmark::State& state, bool fast, std::int32_t threads,
                   Kernel kernel = Kernel::automatic) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const Matrix& original = borderedof(n);
  Matrix a;
  a.create(n);
  std::vector<std::int32_t> ipvt(static_cast<std::size_t>(n));
  const vortlindrag::detail::KernelSet& kernels = *vortlindrag::detail::kernelset(kernel);
  if (kernel != Kernel::automatic && vortlindrag::detail::kernelof(&kernels) != kernel) {
    state.SkipWithError("this processor lacks the kernel set");
    return;
  }
  TileSampler ceiling(fast ? threads : 1);
  TileSampler own(1, kernel);
  double timed = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    if (fast) ceiling.sample();
    if (fast && kernel != Kernel::automatic) own.sample();
    copyinto(original, a);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    if (fast) {
      vortlindrag::detail::eliminatefast(a, ipvt, kernels, threads);
    } else {
      vortlindrag::detail::eliminate(a, ipvt);
    }
    timed += seconds(start);
    benchmark::DoNotOptimize(ipvt.data());
  }
  const double updates =
      eliminationupdates(factoredof(n)) * static_cast<double>(state.iterations());
  reportrate(state, threads, updates, timed, fast ? ceiling.median() : 0.0);
  if (fast && kernel != Kernel::automatic && timed > 0.0 && own.median() > 0.0)
    state.counters["ownceiling"] = updates / timed / own.median();
}

// threads 0: the reference.
void norm(benchmark::State& state, std::int32_t threads) {
  const Matrix& a = borderedof(static_cast<std::int32_t>(state.range(0)));
  // Made before the loop to keep its setup out of the timing. It is also made for threads 0, where
  // the reference norm does not use it.
  vortlindrag::detail::HelperTeam team(threads);
  for (auto _ : state) {
    benchmark::DoNotOptimize(threads == 0 ? vortlindrag::detail::columnsumnorm(a)
                                          : vortlindrag::detail::fastnorm(a, team));
  }
  state.counters["threads"] = threads;
}

// Falls back to the reference sweep when the kernel has no set, so one benchmark body serves both
// kernels. The result is that of the sweep called.
bool firstsweepwith(Kernel kernel, const Matrix& a, std::span<float> work) {
  const vortlindrag::detail::KernelSet* kernels = vortlindrag::detail::kernelset(kernel);
  return kernels ? vortlindrag::detail::firstsweepwith(*kernels, a, work)
                 : vortlindrag::detail::firstsweep(a, work);
}

void firstsweep(benchmark::State& state, Kernel kernel) {
  const Factored& f = factoredof(static_cast<std::int32_t>(state.range(0)));
  // Not refilled between iterations: from the second one on, the sweep starts with its own
  // previous result in here, so the timing relies on it building the vector afresh.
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
    // The second sweep changes work in place and needs the first sweep's result as input, so that
    // is made again, untimed, before each pass. It is the reference first sweep for either kernel,
    // which gives both the same start.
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
  // Only the first n/3 entries, the stations' loads, are set; the rest stay zero. The values cycle
  // through 0.05, 0.10 up to 0.35: i = 6 gives 0.35 and i = 7 gives 0.05 again.
  for (std::int32_t i = 0; i < n / 3; ++i)
    rhs[static_cast<std::size_t>(i)] = 0.05f * static_cast<float>(1 + i % 7);
  const std::vector<float>& original = estimate ? f.estimate : rhs;
  std::vector<float> b(original.size());
  for (auto _ : state) {
    // The solution overwrites the right-hand side, so b is restored before each solve.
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
  // The angle is acos(2 y / span): a station at 2.5 with span 10 gives acos(0.5), about 1.047. The
  // product is formed in long double and rounded to float once, before the acos.
  for (const float station : y)
    theta.push_back(
        std::acos(static_cast<float>(static_cast<long double>(station) * (2.0L / span))));
  Matrix a;
  a.create(n);
  // No pause here: the matrix is an output that each pass fills again, so nothing has to be
  // restored.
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
void BM_SecondSweepAvx2(benchmark::State& state) { secondsweep(state, Kernel::avx2); }
void BM_SecondSweepAvx512(benchmark::State& state) { secondsweep(state, Kernel::avx512); }
void BM_SolveEstimateAvx2(benchmark::State& state) { solve(state, Kernel::avx2, true); }
void BM_SolveEstimateAvx512(benchmark::State& state) { solve(state, Kernel::avx512, true); }
void BM_SolveEstimateReference(benchmark::State& state) { solve(state, Kernel::reference, true); }
void BM_SolveEstimateFast(benchmark::State& state) { solve(state, Kernel::automatic, true); }
void BM_SolveLoadsReference(benchmark::State& state) { solve(state, Kernel::reference, false); }
void BM_SolveLoadsFast(benchmark::State& state) { solve(state, Kernel::automatic, false); }

void BM_TileCeilingOneThread(benchmark::State& state) { tileceiling(state, 1, ceilingsteps); }
void BM_TileCeilingAvx2(benchmark::State& state) {
  tileceiling(state, 1, ceilingsteps, Kernel::avx2);
}
void BM_TileCeilingAvx512(benchmark::State& state) {
  tileceiling(state, 1, ceilingsteps, Kernel::avx512);
}
void BM_TileCeilingAllThreads(benchmark::State& state) {
  tileceiling(state, allthreads(), ceilingsteps);
}
void BM_TileCallOneThread(benchmark::State& state) { tileceiling(state, 1, panelsteps); }
void BM_TileCallAllThreads(benchmark::State& state) {
  tileceiling(state, allthreads(), panelsteps);
}
void BM_TileStreamOneThread(benchmark::State& state) { tilestream(state, 1); }
void BM_TileStreamAllThreads(benchmark::State& state) { tilestream(state, allthreads()); }
void BM_BatchCeilingOneThread(benchmark::State& state) { batchceiling(state, 1); }
void BM_BatchCeilingAllThreads(benchmark::State& state) { batchceiling(state, allthreads()); }
void BM_BatchCeilingAvx2(benchmark::State& state) { batchceiling(state, 1, Kernel::avx2); }
void BM_BatchCeilingAvx512(benchmark::State& state) { batchceiling(state, 1, Kernel::avx512); }
void BM_BatchSolveOneThread(benchmark::State& state) { batchsolve(state, 1); }
void BM_BatchSolveAllThreads(benchmark::State& state) { batchsolve(state, allthreads()); }

void BM_EliminateReference(benchmark::State& state) { eliminateonly(state, false, 1); }
void BM_EliminateFastOneThread(benchmark::State& state) { eliminateonly(state, true, 1); }
void BM_EliminateAvx2OneThread(benchmark::State& state) {
  eliminateonly(state, true, 1, Kernel::avx2);
}
void BM_EliminateAvx512OneThread(benchmark::State& state) {
  eliminateonly(state, true, 1, Kernel::avx512);
}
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
  // A plain int because its address goes to sgetrf_, where it serves as row count, column count
  // and leading dimension at once.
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
  // The argument is the number of stations here, not the matrix order: 1000 stations lead to a
  // system of order 3000.
  const auto npts = static_cast<std::int32_t>(state.range(0));
  const std::vector<float> y = vortlindrag::testing::cosinestations(npts, span, true);
  std::vector<float> ccl(y.size());
  for (std::size_t i = 0; i < y.size(); ++i) {
    const float t = 2.0f * y[i] / span;
    // An elliptic loading: y = 3 gives t = 0.6 and a load of 1.6, the tip y = 5 gives 0. The max
    // keeps a station rounded slightly past the tip from giving the square root of a negative
    // number, which would be not-a-number.
    ccl[i] = 2.0f * std::sqrt(std::max(0.0f, 1.0f - t * t));
  }
  // Two coefficients per station, the default number of terms.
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
void BM_FitAvx2OneThread(benchmark::State& state) { fit(state, Kernel::avx2, 1); }
void BM_FitAvx2AllThreads(benchmark::State& state) { fit(state, Kernel::avx2, allthreads()); }
void BM_FitAvx512OneThread(benchmark::State& state) { fit(state, Kernel::avx512, 1); }
void BM_FitAvx512AllThreads(benchmark::State& state) { fit(state, Kernel::avx512, allthreads()); }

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

// The ceilings first: every rate after them is given as a fraction of them.
#define VORTLIN_CEILING(bm)           \
  BENCHMARK(bm)                       \
      ->Unit(benchmark::kMillisecond) \
      ->UseRealTime()                 \
      ->Iterations(1)                 \
      ->Repetitions(5)                \
      ->ReportAggregatesOnly(true)

VORTLIN_CEILING(BM_TileCeilingOneThread);
VORTLIN_CEILING(BM_TileCeilingAvx2);
VORTLIN_CEILING(BM_TileCeilingAvx512);
VORTLIN_CEILING(BM_TileCeilingAllThreads);
VORTLIN_CEILING(BM_TileCallOneThread);
VORTLIN_CEILING(BM_TileCallAllThreads);
VORTLIN_CEILING(BM_TileStreamOneThread);
VORTLIN_CEILING(BM_TileStreamAllThreads);
VORTLIN_CEILING(BM_BatchCeilingOneThread);
VORTLIN_CEILING(BM_BatchCeilingAllThreads);
VORTLIN_CEILING(BM_BatchCeilingAvx2);
VORTLIN_CEILING(BM_BatchCeilingAvx512);

VORTLIN_STEP(BM_BorderedMatrixOneThread);
VORTLIN_STEP(BM_BorderedMatrixAllThreads);
VORTLIN_STEP(BM_NormReference);
VORTLIN_STEP(BM_NormFastOneThread);
VORTLIN_STEP(BM_NormFastAllThreads);
VORTLIN_STEP(BM_FirstSweepReference);
VORTLIN_STEP(BM_FirstSweepFast);
VORTLIN_STEP(BM_SecondSweepReference);
VORTLIN_STEP(BM_SecondSweepFast);
VORTLIN_STEP(BM_SecondSweepAvx2);
VORTLIN_STEP(BM_SecondSweepAvx512);
VORTLIN_STEP(BM_SolveEstimateReference);
VORTLIN_STEP(BM_SolveEstimateFast);
VORTLIN_STEP(BM_SolveEstimateAvx2);
VORTLIN_STEP(BM_SolveEstimateAvx512);
VORTLIN_STEP(BM_SolveLoadsReference);
VORTLIN_STEP(BM_SolveLoadsFast);
BENCHMARK(BM_BatchSolveOneThread)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_BatchSolveAllThreads)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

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
BENCHMARK(BM_EliminateAvx2OneThread)
    ->Arg(3000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_EliminateAvx512OneThread)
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
// Each set asked for by name, side by side (a set the processor lacks runs
// the best one below it).
#define VORTLIN_FIT(bm)               \
  BENCHMARK(bm)                       \
      ->Arg(1000)                     \
      ->Unit(benchmark::kMillisecond) \
      ->UseRealTime()                 \
      ->Repetitions(5)                \
      ->ReportAggregatesOnly(true)
VORTLIN_FIT(BM_FitAvx2OneThread);
VORTLIN_FIT(BM_FitAvx512OneThread);
VORTLIN_FIT(BM_FitAvx2AllThreads);
VORTLIN_FIT(BM_FitAvx512AllThreads);

}  // namespace

// Outside the unnamed namespace, because it defines main.
BENCHMARK_MAIN();
