// The double-precision fit of a cosine-spaced elliptic loading with twice as
// many terms as stations (the default): the normal equations with refinement
// against the complete orthogonal decomposition, each with the condition
// number of the weighted sine system; the normal equations' factor with the
// condition number alone (dsyrk, dpotrf, the largest and smallest singular
// values of the factor), which every loading at those stations shares; and
// beside them the loading's own values of the same deck
// (vortlin/loadingvalues.hpp), whole and, from an estimator made once, for
// one more loading at the same stations.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <cmath>
#include <numbers>
#include <vector>

#include "precisefit/normalequations.hpp"
#include "vortlin/loadingvalues.hpp"
#include "vortlin/precisefit.hpp"

namespace {

struct Deck {
  std::vector<double> y;
  std::vector<double> ccl;
};

Deck ellipticdeck(int stations) {
  Deck deck;
  for (int i = 0; i < stations; ++i) {
    const double theta = (i + 0.5) * (std::numbers::pi / 2) / stations;
    const double y = static_cast<float>(5.0 * std::cos(theta));
    deck.y.push_back(y);
    deck.ccl.push_back(static_cast<float>(2.0 * std::sqrt(1.0 - (y / 5.0) * (y / 5.0))));
  }
  return deck;
}

void fit(benchmark::State& state, vortlinprecise::Solver solver) {
  const int stations = static_cast<int>(state.range(0));
  const Deck deck = ellipticdeck(stations);
  const vortlinprecise::Loading loading{deck.y, deck.ccl, 10.0, 20.0, true};
  for (auto _ : state) {
    benchmark::DoNotOptimize(vortlinprecise::precisefit(loading, 2 * stations, solver));
  }
}

void normalequations(benchmark::State& state) {
  fit(state, vortlinprecise::Solver::normalequations);
}
void decomposition(benchmark::State& state) { fit(state, vortlinprecise::Solver::decomposition); }

// The weighted sine system of the deck's stations, as the fit makes it.
Eigen::MatrixXd sinesystem(const Deck& deck, int nterms) {
  const auto stations = static_cast<Eigen::Index>(deck.y.size());
  Eigen::MatrixXd a(stations, nterms);
  for (Eigen::Index i = 0; i < stations; ++i) {
    const double theta = std::acos(deck.y[static_cast<std::size_t>(i)] / 5.0);
    for (int j = 0; j < nterms; ++j) {
      const auto n = static_cast<double>(vortlinprecise::harmonic(true, j + 1));
      a(i, j) = std::sin(n * theta) / std::sqrt(vortlinprecise::weight(true, j + 1));
    }
  }
  return a;
}

void factorandcondition(benchmark::State& state) {
  const int stations = static_cast<int>(state.range(0));
  const Eigen::MatrixXd a = sinesystem(ellipticdeck(stations), 2 * stations);
  for (auto _ : state) {
    const auto factor = vortlinprecise::factornormalequations(a);
    if (!factor) {
      state.SkipWithError("no factor (no LAPACK?)");
      return;
    }
    benchmark::DoNotOptimize(factor->condition);
  }
}

BENCHMARK(normalequations)
    ->Arg(40)
    ->Arg(150)
    ->Arg(300)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(factorandcondition)
    ->Arg(300)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(decomposition)
    ->Arg(40)
    ->Arg(300)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void loadingvalues(benchmark::State& state) {
  const Deck deck = ellipticdeck(static_cast<int>(state.range(0)));
  const vortlinprecise::Loading loading{deck.y, deck.ccl, 10.0, 20.0, true};
  for (auto _ : state) benchmark::DoNotOptimize(vortlinprecise::loadingvalues(loading));
}

void estimatorvalues(benchmark::State& state) {
  const Deck deck = ellipticdeck(static_cast<int>(state.range(0)));
  const vortlinprecise::LoadingEstimator estimator(deck.y, 10.0, 20.0, true);
  for (auto _ : state) benchmark::DoNotOptimize(estimator.values(deck.ccl));
}

BENCHMARK(loadingvalues)
    ->Arg(40)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(estimatorvalues)
    ->Arg(40)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
