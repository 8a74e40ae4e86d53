/*
 * Settles a thread count from the environment, the processors available and the amount of work.
 * threadsfor() caps what the work repays by mostthreads(), which falls back on defaultthreads()
 * when the request is not positive. That default comes from threadsfrom() once and is kept, so
 * later changes to the variable have no effect.
 */
#include "base/threadpolicy.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace base {

namespace {

bool isblank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view withoutblanks(std::string_view text) {
  while (!text.empty() && isblank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isblank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

// Linux counts the processors of the affinity mask, which taskset and a
// cgroup's cpuset narrow (as OpenMP's default does); the standard library
// counts the machine's.
unsigned int processorcount() {
#if defined(__linux__)
  cpu_set_t mask;
  if (sched_getaffinity(0, sizeof mask, &mask) == 0)
    return static_cast<unsigned int>(CPU_COUNT(&mask));
#endif
  return std::thread::hardware_concurrency();
}

Threads threadsfrom(const char* ompnumthreads, unsigned int processors) {
  if (ompnumthreads != nullptr) {
    const std::string_view list(ompnumthreads);
    const std::string_view first = withoutblanks(list.substr(0, list.find(',')));
    Threads count = 0;
    const auto [end, error] = std::from_chars(first.data(), first.data() + first.size(), count);
    // from_chars takes no plus sign and stops at the first character that is not a digit, so the
    // whole trimmed item must be used up: " 8 ,2" gives 8, while "4x", "+4", "0" or a number too
    // large for Threads falls through to the processors.
    if (error == std::errc{} && end == first.data() + first.size() && count > 0) return count;
  }
  // An unknown processor count of 0 becomes 1.
  return static_cast<Threads>(
      std::clamp<unsigned int>(processors, 1, std::numeric_limits<Threads>::max()));
}

Threads defaultthreads() {
  static const Threads count = threadsfrom(std::getenv("OMP_NUM_THREADS"), processorcount());
  return count;
}

Threads mostthreads(Threads most) { return most > 0 ? most : defaultthreads(); }

Threads threadsfor(std::int64_t work, std::int64_t perthread, Threads most) {
  // Rounded down, so that each thread has at least perthread units: 10 units at 4 a thread repay 2
  // threads, while 3 units still get one.
  const std::int64_t repaid = std::max<std::int64_t>(work / perthread, 1);
  return static_cast<Threads>(std::min<std::int64_t>(repaid, mostthreads(most)));
}

}  // namespace base
