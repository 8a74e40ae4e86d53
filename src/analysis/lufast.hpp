// Internal: the fast elimination, bit for bit the reference elimination.
//
// It leaves in a and ipvt exactly what eliminate (lu.hpp) leaves, for every
// input, and raises the same floating-point flags (invalid, division by
// zero, overflow, underflow and denormal) in the calling thread. It works on
// panels of columns: a panel is factorised column by column with the exact
// algorithm, its multipliers are packed once as doubles, and its
// interchanges and updates are then applied to each trailing column in turn,
// so that every element still receives its updates in increasing step order,
// each rounded to float. The trailing columns of a panel are spread over
// OpenMP threads while one thread factorises the next panel.
#pragma once

#include <cstdint>
#include <span>

#include "analysis/kernels/tilekernel.hpp"
#include "analysis/matrix.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlindrag::detail {

struct FastOptions {
  // Threads for the trailing updates; 0 takes OpenMP's count (OMP_NUM_THREADS,
  // or one per processor), cut to as many as can be started, and one thread
  // for systems below smallestthreadedorder. A count given here is taken as
  // one the caller knows can be started (see helperthreads), for a system of
  // any order; either way each thread keeps a few passes of columns.
  std::int32_t threads = 0;
  kernels::KernelChoice kernel = kernels::KernelChoice::automatic;
};

// Systems of lower order than this are factorised on one thread: one
// thread takes a few milliseconds for them, about what starting the helper
// threads and waking them costs.
inline constexpr std::int32_t smallestthreadedorder = 512;

// eliminate, faster. ipvt must have a.order() >= 1 elements. When the work
// storage of the panels cannot be had, the reference elimination runs instead.
void eliminatefast(Matrix& a, std::span<std::int32_t> ipvt, const FastOptions& options = {});

}  // namespace vortlindrag::detail
