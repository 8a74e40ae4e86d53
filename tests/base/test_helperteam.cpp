// The one team of helper threads: every member of a round runs once, the
// rounds follow one another without a lost wake-up, and the helpers' flags
// reach the caller, those of one round only.
#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <cstdint>
#include <vector>

#include "base/floatingflags.hpp"
#include "base/helperteam.hpp"

namespace base {
namespace {

namespace flags = vortlindrag::floatingflags;

// Many short rounds of every size, each member counting itself.
TEST(HelperTeam, RunsEveryMemberOfARoundOnceRoundAfterRound) {
  HelperTeam team(6);
  ASSERT_GE(team.size(), 1);
  for (std::int32_t round = 0; round < 300; ++round) {
    const std::int32_t count = 1 + round % 8;  // beyond the team's size too
    std::vector<std::atomic<std::int32_t>> runs(8);
    team.run(count, [&](std::int32_t member) { runs[static_cast<std::size_t>(member)]++; });
    const std::int32_t members = std::min(count, team.size());
    for (std::int32_t m = 0; m < 8; ++m) {
      ASSERT_EQ(runs[static_cast<std::size_t>(m)].load(), m < members ? 1 : 0)
          << "round " << round << ", member " << m;
    }
  }
}

// A helper that divides by zero in one round: the caller has the flag after
// that round, and the next round, whose helpers raise nothing, adds none.
TEST(HelperTeam, RaisesTheHelpersFlagsInTheCallerRoundByRound) {
  HelperTeam team(4);
  if (team.size() < 2) GTEST_SKIP() << "no helper thread to be had";
  volatile float zero = 0.0f;
  flags::clear();
  team.run(team.size(), [&](std::int32_t member) {
    if (member == team.size() - 1) {
      volatile float quotient = 1.0f / zero;
      (void)quotient;
    }
  });
  EXPECT_EQ(flags::raised() & flags::dividebyzero, flags::dividebyzero);
  flags::clear();
  team.run(team.size(), [](std::int32_t) {});
  EXPECT_EQ(flags::raised(), 0u);
  flags::clear();
}

// spreadover hands out every part once, whatever the team.
TEST(HelperTeam, SpreadsEveryPartOnce) {
  for (const std::int32_t wanted : {1, 2, 5}) {
    HelperTeam team(wanted);
    std::vector<std::atomic<std::int32_t>> seen(103);
    spreadover(team, 103, 10, [&](std::int32_t first, std::int32_t last) {
      for (std::int32_t i = first; i < last; ++i) seen[static_cast<std::size_t>(i)]++;
    });
    for (std::int32_t i = 0; i < 103; ++i)
      EXPECT_EQ(seen[static_cast<std::size_t>(i)].load(), 1) << wanted << " threads, " << i;
  }
}

// The default count: OMP_NUM_THREADS as scripts set it for OpenMP programs,
// else the processors; never below one.
struct CountCase {
  const char* variable;  // nullptr: unset
  unsigned int processors;
  std::int32_t threads;
};

TEST(DefaultThreads, TakesOmpNumThreadsFirstNumberElseTheProcessors) {
  const CountCase cases[] = {
      {nullptr, 15, 15},                        // unset: one per processor
      {nullptr, 0, 1},                          // the processors unknown
      {"4", 15, 4},                             // fewer than the processors
      {"64", 15, 64},                           // more than the processors, as asked
      {"1", 15, 1},          {"3,2,1", 15, 3},  // a list for nested levels: the first
      {" 6 ", 15, 6},                           // blanks around the number
      {"2 ,8", 15, 2},       {"", 15, 15},      // set but empty
      {"0", 15, 15},                            // not a positive integer: one per processor
      {"-2", 15, 15},        {"abc", 15, 15},  {"4x", 15, 15},
      {"2.5", 15, 15},       {",4", 15, 15},  // no first number
      {"99999999999", 8, 8},                  // beyond a 32-bit count
  };
  for (const CountCase& c : cases) {
    EXPECT_EQ(threadsfrom(c.variable, c.processors), c.threads)
        << (c.variable ? c.variable : "(unset)") << " with " << c.processors << " processors";
  }
}

}  // namespace
}  // namespace base
