// Internal: the threads of a fit's work, on the one helper team
// (base/helperteam.hpp).
#pragma once

#include <cstdint>

#include "base/helperteam.hpp"

namespace vortlindrag::detail {

using base::HelperTeam;
using base::spreadover;

// Systems of lower order than this are factorised on one thread: one
// thread takes a few milliseconds for them, about what starting the helper
// threads and waking them costs.
inline constexpr std::int32_t smallestthreadedorder = 512;

// The threads wanted for work on a system of the given order: one below
// smallestthreadedorder, else `most` (Context::threads; when 0, the default
// count: OMP_NUM_THREADS or one per processor, see base::defaultthreads).
std::int32_t helperthreads(std::int32_t order, std::int32_t most);

}  // namespace vortlindrag::detail
