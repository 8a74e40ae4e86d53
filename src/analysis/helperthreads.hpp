// Internal: helper threads for the work around the elimination (the fit's
// matrix, the column-sum norm).
//
// Floating-point flags are per thread. Every helper starts with the caller's
// settings and no flags raised, and what the helpers raise is raised in the
// caller at the end, so that the caller ends with exactly the flags the work
// raises on one thread. The work must not throw.
#pragma once

#include <atomic>
#include <cstdint>

#if defined(_OPENMP)
#include <omp.h>
#endif

#include "analysis/floatingflags.hpp"

namespace vortlindrag::detail {

// The threads for work on a system of the given order: one below
// smallestthreadedorder, else OpenMP's count, cut to as many as the runtime
// can start (it ends the process when it cannot start one).
std::int32_t helperthreads(std::int32_t order);

// body(first, last) over consecutive parts of 0 .. count-1, one part per
// thread of a team of at most `threads`.
template <class Body>
void spreadover(std::int32_t threads, std::int32_t count, const Body& body) {
#if defined(_OPENMP)
  if (threads > 1 && count > 1) {
    const floatingflags::Control control = floatingflags::callercontrol();
    std::atomic<std::uint32_t> raised{0};
#pragma omp parallel num_threads(threads)
    {
      const std::int64_t thread = omp_get_thread_num();
      const std::int64_t team = omp_get_num_threads();
      const bool caller = thread == 0;
      if (!caller) floatingflags::enterhelper(control);
      body(static_cast<std::int32_t>(count * thread / team), static_cast<std::int32_t>(count * (thread + 1) / team));
      if (!caller) raised.fetch_or(floatingflags::raised());
    }
    floatingflags::raise(raised.load());
    return;
  }
#endif
  (void)threads;
  body(0, count);
}

}  // namespace vortlindrag::detail
