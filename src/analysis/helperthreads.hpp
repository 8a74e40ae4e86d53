// Internal: helper threads for the work of a fit (the fit's matrix, the
// column-sum norm, the elimination, the estimate beside the solve).
//
// Floating-point flags are per thread. Every helper starts with the caller's
// settings and no flags raised, and what the helpers raise is raised in the
// caller at the end, so that the caller ends with exactly the flags the work
// raises on one thread. The work must not throw.
#pragma once

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "analysis/floatingflags.hpp"

namespace vortlindrag::detail {

// Systems of lower order than this are factorised on one thread: one
// thread takes a few milliseconds for them, about what starting the helper
// threads and waking them costs.
inline constexpr std::int32_t smallestthreadedorder = 512;

// The threads for work on a system of the given order: one below
// smallestthreadedorder, else `most` (Context::threads; OpenMP's count,
// OMP_NUM_THREADS or one per processor, when 0), cut to as many as the
// runtime can start (it ends the process when it cannot start one).
std::int32_t helperthreads(std::int32_t order, std::int32_t most);

// Of `wanted` threads (the caller's among them), as many as can be started
// now: the helpers are started all at once with the stack size the runtime
// uses, and ended again.
std::int32_t startablethreads(std::int32_t wanted);

// body(first, last) over 0 .. count-1 in consecutive parts of `grain`
// (the last maybe fewer), claimed one after another by a team of at most
// `threads`: a thread the system holds up keeps only the part it has. One
// thread, or one part, runs here without a parallel region: some OpenMP
// runtimes reset the caller's floating-point flags when a region of one
// thread ends.
template <class Body>
void spreadover(std::int32_t threads, std::int32_t count, std::int32_t grain, const Body& body) {
  const std::int32_t parts = (count + grain - 1) / grain;
  const auto run = [&](std::int32_t part) {
    body(part * grain, std::min(count, (part + 1) * grain));
  };
  if (threads > 1 && parts > 1) {
    const floatingflags::Control control = floatingflags::callercontrol();
    std::atomic<std::uint32_t> raised{0};
    std::atomic<std::int32_t> next{0};
#pragma omp parallel num_threads(std::min(threads, parts))
    {
      const bool caller = omp_get_thread_num() == 0;
      if (!caller) floatingflags::enterhelper(control);
      for (std::int32_t part = next++; part < parts; part = next++) run(part);
      if (!caller) raised.fetch_or(floatingflags::raised());
    }
    floatingflags::raise(raised.load());
    return;
  }
  for (std::int32_t part = 0; part < parts; ++part) run(part);
}

}  // namespace vortlindrag::detail
