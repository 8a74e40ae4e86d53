#include "analysis/helperthreads.hpp"

#include "vortlin/vortlindrag.hpp"

namespace vortlindrag {

std::int32_t defaultthreads() { return base::defaultthreads(); }

namespace detail {

std::int32_t helperthreads(std::int32_t order, std::int32_t most) {
  if (order < smallestthreadedorder) return 1;
  return most > 0 ? most : defaultthreads();
}

}  // namespace detail
}  // namespace vortlindrag
