// The cache of factorised systems: what it holds, what it lets go, its
// bound, and many threads asking and fitting at once.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "batchcompare.hpp"
#include "bordered.hpp"
#include "vortlin/systemcache.hpp"

namespace vortlindrag {
namespace {

using testing::Stations;

Stations cosine(std::int32_t npts) {
  Stations s;
  s.y = testing::cosinestations(npts, s.span, true);
  s.terms = 2 * npts;
  return s;
}

std::shared_ptr<const FactorisedSystem> ask(SystemCache& cache, const Stations& s,
                                            Kernel kernel = Kernel::automatic) {
  Context ctx;
  ctx.kernel = kernel;
  return cache.system(s.y, s.span, s.terms, s.symloading, ctx);
}

TEST(SystemCache, TheSameKeyIsOneSystemAndAnyOtherBitIsAnother) {
  SystemCache cache;
  const Stations s = cosine(10);
  const auto first = ask(cache, s);
  EXPECT_EQ(ask(cache, s), first);
  Stations symmetrictwo = s;
  symmetrictwo.symloading = 2;  // the fit sees only zero or nonzero
  EXPECT_EQ(ask(cache, symmetrictwo), first);
  EXPECT_EQ(cache.counts().hits, 2u);
  EXPECT_EQ(cache.counts().misses, 1u);

  Stations moved = s;
  moved.y[3] = std::bit_cast<float>(std::bit_cast<std::uint32_t>(moved.y[3]) + 1);
  Stations wider = s;
  wider.span = std::bit_cast<float>(std::bit_cast<std::uint32_t>(wider.span) + 1);
  Stations fewer = s;
  fewer.terms -= 1;
  Stations asymmetric = s;
  asymmetric.symloading = 0;
  for (const Stations& other : {moved, wider, fewer, asymmetric}) EXPECT_NE(ask(cache, other), first);
  EXPECT_NE(ask(cache, s, Kernel::reference), first);
  EXPECT_EQ(cache.counts().misses, 6u);
  EXPECT_EQ(cache.counts().systems, 6u);
}

float nextup(float x) { return std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) + 1); }

// One field of a system's key changed by the least it can change.
struct KeyField {
  const char* name;
  std::function<void(Stations&)> change;
  Kernel kernel = Kernel::automatic;
};

void PrintTo(const KeyField& field, std::ostream* os) { *os << field.name; }

class SystemCacheKey : public ::testing::TestWithParam<KeyField> {};

// A system asked for after another whose key differs in one field alone is a
// system of its own, built for it: its fits are the single fits at its own
// stations, and asking again finds it.
TEST_P(SystemCacheKey, AnyFieldOfItsOwnIsAnotherSystem) {
  SystemCache cache;
  const Stations s = cosine(10);
  const auto first = ask(cache, s);
  Stations other = s;
  GetParam().change(other);
  const auto second = ask(cache, other, GetParam().kernel);
  EXPECT_NE(second, first);
  EXPECT_EQ(cache.counts().misses, 2u);
  EXPECT_EQ(second->kernel(), GetParam().kernel);
  EXPECT_EQ(second->stations(), static_cast<std::int32_t>(other.y.size()));
  EXPECT_EQ(second->terms(), other.terms);
  EXPECT_EQ(second->symmetric(), other.symloading != 0);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(second->span()), std::bit_cast<std::uint32_t>(other.span));
  constexpr std::size_t count = 12;
  const std::vector<float> loads = testing::mixedloadings(other, count);
  EXPECT_TRUE(testing::batchfit(*second, other, loads, count, 1) ==
              testing::singlefits(other, loads, testing::everyloading(count), GetParam().kernel, 1));
  EXPECT_EQ(ask(cache, other, GetParam().kernel), second);
  EXPECT_EQ(cache.counts().hits, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, SystemCacheKey,
    ::testing::Values(KeyField{"firststation", [](Stations& s) { s.y.front() = nextup(s.y.front()); }},
                      KeyField{"middlestation", [](Stations& s) { s.y[5] = nextup(s.y[5]); }},
                      KeyField{"laststation", [](Stations& s) { s.y.back() = nextup(s.y.back()); }},
                      KeyField{"onemorestation", [](Stations& s) { s.y.push_back(0.0f); }},
                      KeyField{"span", [](Stations& s) { s.span = nextup(s.span); }},
                      KeyField{"terms", [](Stations& s) { s.terms -= 1; }},
                      KeyField{"symmetry", [](Stations& s) { s.symloading = 0; }},
                      KeyField{"kernel", [](Stations&) {}, Kernel::reference}),
    [](const auto& info) { return std::string(info.param.name); });

// The bound, the order of letting go and systems larger than the bound: the
// policy of both of the process's caches, tested over both
// (tests/check/test_systemcaches.cpp).

TEST(SystemCache, ASystemWithoutItsArraysIsNotKept) {
  SystemCache cache;
  Context ctx;
  ctx.arrayfailure = [](ArrayFailure) {};
  const std::vector<float> y(3, 0.0f);
  const auto system = cache.system(y, 1.0f, std::numeric_limits<std::int32_t>::max(), 1, ctx);
  EXPECT_FALSE(system->complete());
  EXPECT_EQ(cache.counts().systems, 0u);
}

// Eight threads fit loadings through three systems at once: one build per
// system, and every fit is its single fit.
TEST(SystemCache, EightThreadsFittingAtOnce) {
  SystemCache cache;
  const std::vector<Stations> decks{cosine(12), cosine(13), cosine(14)};
  std::vector<std::vector<testing::LoadingOutcome>> singles;
  for (const Stations& s : decks) {
    const std::vector<float> loads = testing::mixedloadings(s, 12);
    singles.emplace_back();
    for (std::size_t k = 0; k < 12; ++k)
      singles.back().push_back(testing::singlefit(
          s, std::span<const float>(loads).subspan(k * s.y.size(), s.y.size()),
          Kernel::automatic, 1));
  }
  std::vector<std::vector<std::vector<testing::LoadingOutcome>>> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round) {
        const Stations& s = decks[(t + static_cast<std::size_t>(round)) % decks.size()];
        const auto system = ask(cache, s);
        seen[t].push_back(testing::batchfit(*system, s, testing::mixedloadings(s, 12), 12, 1));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(cache.counts().misses, 3u);
  EXPECT_EQ(cache.counts().hits, 8u * 5u - 3u);
  for (std::size_t t = 0; t < 8; ++t) {
    for (int round = 0; round < 5; ++round) {
      const std::size_t d = (t + static_cast<std::size_t>(round)) % decks.size();
      EXPECT_TRUE(seen[t][static_cast<std::size_t>(round)] == singles[d])
          << "thread " << t << ", round " << round;
    }
  }
}

TEST(SystemCache, TheProcessCacheStartsAtItsDocumentedBound) {
  EXPECT_EQ(processcache().bound(), SystemCache::defaultbound);
  EXPECT_GE(SystemCache::defaultbound, 7u * 36'000'000u);
}

}  // namespace
}  // namespace vortlindrag
