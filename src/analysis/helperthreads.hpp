// Internal: the threads of a fit's work, on the one helper team
// (base/helperteam.hpp), counted by the thread policy (base/threadpolicy.hpp).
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
// smallestthreadedorder, else every thread `most` allows (Context::threads;
// when 0, the default count: base::mostthreads). The team's threads meet
// at every step of the elimination, so a system large enough takes them
// all rather than a number growing with its work.
std::int32_t helperthreads(std::int32_t order, std::int32_t most);

}  // namespace vortlindrag::detail
