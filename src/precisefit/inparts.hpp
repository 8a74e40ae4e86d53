// Work shared out over a few threads, for the double-precision fit and the
// checker's passes over its stations, on the one helper team
// (base/helperteam.hpp): each part computes values that do not depend on
// which thread computes them, so the results are the same however many
// threads there are.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/helperteam.hpp"

namespace vortlinprecise {

// The threads a large double-precision fit keeps busy, LAPACK's and the
// helpers here alike: a quarter of the cores, since the single-precision fit
// usually runs beside it on the rest. The cores are those the process may
// run on (base::processorcount).
inline unsigned int quarterofthecores() { return std::max(1u, base::processorcount() / 4); }

// Helpers for work of the given size: up to threads in all (a quarter of the
// cores unless told), and none for work too small to repay starting them.
inline unsigned int helpersfor(std::int64_t size, std::int64_t sizeperhelper,
                               unsigned int threads = quarterofthecores()) {
  const std::int64_t wanted = std::max<std::int64_t>(size / sizeperhelper, 1);
  return static_cast<unsigned int>(std::min<std::int64_t>(std::max(threads, 1u), wanted) - 1);
}

// Every core: for passes made once the fits are done.
inline unsigned int allthecores() { return std::max(1u, base::processorcount()); }

// Helpers for a pass that sums a series of terms terms at rows stations:
// up to threads in all (every core unless told), a helper for each hundred
// rows of a thousand terms (a few microseconds a row).
inline unsigned int helpersforseries(std::int64_t rows, std::int64_t terms,
                                     unsigned int threads = allthecores()) {
  return helpersfor(rows * terms / 1000, 100, threads);
}

// part(k, parts) for k = 0 .. parts - 1, parts = helpers + 1: the first on
// this thread, the others on helpers where threads can be had, else here in
// turn. Part must not throw.
template <typename Part>
void inparts(unsigned int helpers, const Part& part) {
  const unsigned int parts = helpers + 1;
  if (parts == 1) {
    part(0u, parts);
    return;
  }
  base::HelperTeam team(static_cast<std::int32_t>(std::min(parts, 256u)));
  team.run(team.size(), [&](std::int32_t member) { part(static_cast<unsigned int>(member), parts); });
  for (auto k = static_cast<unsigned int>(team.size()); k < parts; ++k) part(k, parts);
}

// range(first, last, part) over count items split into helpers + 1 parts
// of [first, last), one call a part, as inparts() makes them.
template <typename Range>
void inranges(std::int64_t count, unsigned int helpers, const Range& range) {
  inparts(helpers, [&](unsigned int part, unsigned int parts) {
    range(count * part / parts, count * (part + 1) / parts, part);
  });
}

}  // namespace vortlinprecise
