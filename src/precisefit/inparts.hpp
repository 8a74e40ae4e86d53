// Work shared out over a few threads, for the double-precision fit and the
// checker's passes over its stations, on the one helper team
// (base/helperteam.hpp): each part computes values that do not depend on
// which thread computes them, so the results are the same however many
// threads there are.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/helperteam.hpp"
#include "base/threadpolicy.hpp"

namespace vortlinprecise {

// A thread of the double-precision fit for every this many of the default
// count: the single-precision fit usually runs beside it on the rest.
inline constexpr base::Threads defaultthreadsperfitthread = 4;

// The threads a large double-precision fit keeps busy, LAPACK's and the
// helpers here alike: a quarter of the default count (base/threadpolicy.hpp).
inline base::Threads lapackthreads() {
  return base::threadsfor(base::defaultthreads(), defaultthreadsperfitthread, 0);
}

// Helpers for work of the given size at sizeperhelper or more a thread: up
// to threads in all (a large fit's share unless told; 0 the default count),
// and none for work too small to repay starting them.
inline base::Threads helpersfor(std::int64_t size, std::int64_t sizeperhelper,
                                base::Threads threads = lapackthreads()) {
  return base::threadsfor(size, sizeperhelper, threads) - 1;
}

// The stations times terms of a series' sums that repay a thread: a hundred
// rows of a thousand terms (a few microseconds a row).
inline constexpr std::int64_t seriestermsperthread = 100'000;

// Helpers for a pass that sums a series of terms terms at rows stations,
// made once the fits are done: up to threads in all (0: the default count).
inline base::Threads helpersforseries(std::int64_t rows, std::int64_t terms,
                                      base::Threads threads = 0) {
  return helpersfor(rows * terms, seriestermsperthread, threads);
}

// part(k, parts) for k = 0 .. parts - 1, parts = helpers + 1: the first on
// this thread, the others on helpers where threads can be had, else here in
// turn. Part must not throw.
template <typename Part>
void inparts(base::Threads helpers, const Part& part) {
  const base::Threads parts = std::max(helpers, 0) + 1;
  if (parts == 1) {
    part(0, parts);
    return;
  }
  base::HelperTeam team(std::min(parts, 256));
  team.run(team.size(), [&](base::Threads member) { part(member, parts); });
  for (base::Threads k = team.size(); k < parts; ++k) part(k, parts);
}

// range(first, last, part) over count items split into helpers + 1 parts
// of [first, last), one call a part, as inparts() makes them.
template <typename Range>
void inranges(std::int64_t count, base::Threads helpers, const Range& range) {
  inparts(helpers, [&](base::Threads part, base::Threads parts) {
    range(count * part / parts, count * (part + 1) / parts, part);
  });
}

}  // namespace vortlinprecise
