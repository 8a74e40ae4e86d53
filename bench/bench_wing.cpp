// One wing, many angles: a sweep of 1000 angles of attack on one factorised
// system against single solves, each of which constructs the system (the
// resolution chosen by doubling) and solves one angle. The sweep must cost
// at most five single solves.
#include <benchmark/benchmark.h>

#include <vector>

#include "vortlin/wing.hpp"

namespace {

// A tapered, washed-out wing with cambered sections: taper 0.4, 3 degrees
// of wash-out, the resolution it converges at (4096 points on the half span).
vortlinwing::Wing taperedwing() {
  vortlinwing::Wing wing;
  wing.span = 10.0;
  wing.y = {0.0, 5.0};
  wing.chord = {2.0, 0.8};
  wing.twist = {0.0, -3.0};
  wing.liftslope = {6.2, 6.0};
  wing.zeroliftangle = {-2.0, -1.0};
  return wing;
}

void SingleSolve(benchmark::State& state) {
  const vortlinwing::Wing wing = taperedwing();
  for (auto _ : state) {
    const vortlinwing::WingSystem system(wing);
    benchmark::DoNotOptimize(system.solve(5.0).cdi);
  }
}
BENCHMARK(SingleSolve)->Unit(benchmark::kMillisecond);

void SweepOf1000Angles(benchmark::State& state) {
  const vortlinwing::Wing wing = taperedwing();
  std::vector<double> alphas;
  for (int k = 0; k < 1000; ++k) alphas.push_back(-5.0 + 0.015 * k);
  for (auto _ : state) {
    const vortlinwing::WingSystem system(wing);
    benchmark::DoNotOptimize(system.solve(alphas).back().cdi);
  }
}
BENCHMARK(SweepOf1000Angles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
