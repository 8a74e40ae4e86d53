#include "analysis/helperthreads.hpp"

#include <pthread.h>

#include <algorithm>
#include <new>
#include <vector>

namespace vortlindrag::detail {

namespace {

void* endatonce(void*) { return nullptr; }

}  // namespace

// Start the helpers once, all together with the default stack size the
// runtime uses, and keep only as many as could be had: the work gives the
// same bits on any number of threads, so a process short of memory or of
// threads runs slower instead of ending.
std::int32_t startablethreads(std::int32_t wanted) {
  if (wanted <= 1) return 1;
  std::vector<pthread_t> helpers;
  try {
    helpers.reserve(static_cast<std::size_t>(wanted - 1));
  } catch (const std::bad_alloc&) {
    return 1;
  }
  for (std::int32_t k = 1; k < wanted; ++k) {
    pthread_t helper;
    if (pthread_create(&helper, nullptr, endatonce, nullptr) != 0) break;
    helpers.push_back(helper);
  }
  for (const pthread_t helper : helpers) pthread_join(helper, nullptr);
  return static_cast<std::int32_t>(helpers.size()) + 1;
}

std::int32_t helperthreads(std::int32_t order, std::int32_t most) {
  if (order < smallestthreadedorder) return 1;
  return startablethreads(most > 0 ? most : std::max(1, omp_get_max_threads()));
}

}  // namespace vortlindrag::detail
