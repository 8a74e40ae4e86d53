/*
 * Picks thread counts, deferring to the base policy except for small systems.
 */
#include "analysis/helperthreads.hpp"

#include "vortlin/vortlindrag.hpp"

namespace vortlindrag {

std::int32_t defaultthreads() { return base::defaultthreads(); }

namespace detail {

std::int32_t helperthreads(std::int32_t order, std::int32_t most) {
  // Order 511 gives 1 whatever `most` is; 512 reaches the policy.
  return order < smallestthreadedorder ? 1 : base::mostthreads(most);
}

}  // namespace detail
}  // namespace vortlindrag
