// The thread policy: what a request for threads stands for, and the count
// each kind of work takes from its least work a thread.
#include "base/threadpolicy.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace base {
namespace {

TEST(ThreadPolicy, ZeroAsksForTheDefaultCountAndAPositiveCountIsTheMost) {
  EXPECT_GE(defaultthreads(), 1);
  EXPECT_EQ(mostthreads(defaultcount), defaultthreads());
  EXPECT_EQ(mostthreads(1), 1);
  EXPECT_EQ(mostthreads(7), 7);
  EXPECT_EQ(mostthreads(defaultthreads() + 40), defaultthreads() + 40) << "more than the default, as asked";
}

// A request below zero is refused where it is handed in; 0 and any count
// above are taken.
TEST(ThreadPolicy, RefusesOnlyCountsBelowZero) {
  EXPECT_FALSE(validthreads(-1));
  EXPECT_FALSE(validthreads(std::numeric_limits<std::int32_t>::min()));
  EXPECT_TRUE(validthreads(0));
  EXPECT_TRUE(validthreads(1));
  EXPECT_TRUE(validthreads(std::numeric_limits<std::int32_t>::max()));
}

struct ShareCase {
  std::int64_t work;
  std::int64_t perthread;
  Threads most;
  Threads threads;
};

// A thread for each whole perthread of work, at least one, at most the
// request's count: the rule every use's named least work goes through.
TEST(ThreadPolicy, GivesAThreadForEachWholeShareOfWorkWithinTheRequest) {
  const ShareCase cases[] = {
      {0, 100, 8, 1},                   // no work: still the caller's thread
      {99, 100, 8, 1},                  // short of one share
      {100, 100, 8, 1},                 // one share
      {199, 100, 8, 1},                 // a share and most of another
      {200, 100, 8, 2},                 // two whole shares
      {799, 100, 8, 7},                 //
      {800, 100, 8, 8},                 // as many as asked
      {100'000, 100, 8, 8},             // never more than asked
      {100'000, 100, 1, 1},             // one asked for: one
      {std::numeric_limits<std::int64_t>::max(), 1, 3, 3},  // work beyond 32 bits of threads
      {5, 1, 5, 5},                     // a thread a unit
  };
  for (const ShareCase& c : cases) {
    EXPECT_EQ(threadsfor(c.work, c.perthread, c.most), c.threads)
        << c.work << " work at " << c.perthread << " a thread, at most " << c.most;
  }
}

// With no count asked for, the default count bounds the work's threads.
TEST(ThreadPolicy, TheDefaultCountBoundsWorkWhenNoneIsAsked) {
  const Threads all = defaultthreads();
  EXPECT_EQ(threadsfor(std::int64_t{all} * 1000 + 999, 1000, defaultcount), all);
  EXPECT_EQ(threadsfor(std::int64_t{all} * 1000 * 50, 1000, defaultcount), all);
  EXPECT_EQ(threadsfor(999, 1000, defaultcount), 1);
}

}  // namespace
}  // namespace base
