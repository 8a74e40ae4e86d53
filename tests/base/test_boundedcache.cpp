// The cache policy's edges that neither system shows on demand: a build that
// fails, and a build that may not be kept, each with callers waiting on it.
#include "base/boundedcache.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <new>
#include <thread>

namespace base {
namespace {

using Cache = BoundedCache<int, int>;

// Holds a build until the test lets it finish, so that other requests for the
// same key arrive while it runs.
class Gate {
public:
  void letthrough() {
    if (!opened_) open_.set_value();
    opened_ = true;
  }
  void wait() const { waiting_.wait(); }
  std::atomic<int> builds{0};

private:
  std::promise<void> open_;
  std::shared_future<void> waiting_ = open_.get_future().share();
  bool opened_ = false;
};

// Opens the gate when the test ends, before its requests are waited for, so
// that a failing test does not wait for its builds for ever.
struct Opening {
  Gate& gate;
  ~Opening() { gate.letthrough(); }
};

using Request = std::future<std::shared_ptr<int>>;

// Waits, with a bounded patience, until the cache counts `hits` requests.
bool hitsreach(const Cache& cache, std::uint64_t hits) {
  for (int tries = 0; tries < 5000; ++tries) {
    if (cache.counts().hits >= hits) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(BoundedCache, AFailedBuildReachesItsWaitersAndLeavesNothingHeld) {
  Cache cache(1000);
  Gate gate;
  const auto failing = [&] {
    ++gate.builds;
    gate.wait();
    throw std::bad_alloc();
    return Built<int>{};
  };
  Request first, second;
  const Opening opening{gate};
  first = std::async(std::launch::async, [&] { return cache.find(7, failing); });
  while (gate.builds.load() == 0) std::this_thread::yield();
  second = std::async(std::launch::async, [&] { return cache.find(7, failing); });
  ASSERT_TRUE(hitsreach(cache, 1)) << "the second request waits on the first's build";
  gate.letthrough();
  EXPECT_THROW(first.get(), std::bad_alloc);
  EXPECT_THROW(second.get(), std::bad_alloc);
  EXPECT_EQ(gate.builds.load(), 1);
  EXPECT_EQ(cache.counts().systems, 0u);
  EXPECT_EQ(cache.counts().bytes, 0u);
  // The key is free again: the next request builds it.
  const auto value = cache.find(7, [] { return Built<int>{std::make_shared<int>(49), 8}; });
  EXPECT_EQ(*value, 49);
  EXPECT_EQ(cache.counts().misses, 2u);
  EXPECT_EQ(cache.counts().systems, 1u);
}

// A build that may not be kept (a system short of its arrays) is handed to
// its caller; a caller that waited for it builds its own instead.
TEST(BoundedCache, ACallerThatWaitedOnABuildNotKeptBuildsItsOwn) {
  Cache cache(1000);
  Gate gate;
  const auto build = [&] {
    const int mine = ++gate.builds;
    if (mine == 1) gate.wait();
    return Built<int>{std::make_shared<int>(mine), 8, mine != 1};
  };
  Request first, second;
  const Opening opening{gate};
  first = std::async(std::launch::async, [&] { return cache.find(3, build); });
  while (gate.builds.load() == 0) std::this_thread::yield();
  second = std::async(std::launch::async, [&] { return cache.find(3, build); });
  ASSERT_TRUE(hitsreach(cache, 1));
  gate.letthrough();
  EXPECT_EQ(*first.get(), 1);
  EXPECT_EQ(*second.get(), 2);
  EXPECT_EQ(cache.counts().systems, 0u) << "neither kept: the second was built beside the cache";
}

TEST(BoundedCache, ARequestWithoutAKeyIsAMissNeverKept) {
  Cache cache(1000);
  const auto value = cache.unkeyed([] { return Built<int>{std::make_shared<int>(5), 8}; });
  EXPECT_EQ(*value, 5);
  EXPECT_EQ(cache.counts().misses, 1u);
  EXPECT_EQ(cache.counts().systems, 0u);
}

}  // namespace
}  // namespace base
