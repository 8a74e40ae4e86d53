// The policy of the process's two caches of systems, run over both: the
// single-precision fits' factorised systems and the double-precision fit's
// systems, the two the checker takes its fits from. What each keeps is
// found by its own key, and a system it hands out gives the fit of a system
// made afresh.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <type_traits>
#include <thread>
#include <vector>

#include "precisefit/sharedsystems.hpp"
#include "precisefit/sinesystem.hpp"
#include "vortlin/factorised.hpp"
#include "vortlin/precisefit.hpp"
#include "vortlin/systemcache.hpp"
#include "vortlin/vortlindrag.hpp"

namespace {

constexpr double span = 6.0;

// count stations evenly spaced in angle over the whole span.
std::vector<double> stations(int count) {
  std::vector<double> y;
  for (int i = 0; i < count; ++i)
    y.push_back(0.5 * span * std::cos((i + 0.5) * std::numbers::pi / count));
  return y;
}

std::vector<double> loads(const std::vector<double>& y) {
  std::vector<double> ccl;
  for (const double v : y) ccl.push_back(std::sqrt(1.0 - 4.0 * v * v / (span * span)) + 0.1 * v);
  return ccl;
}

template <class Real>
std::vector<float> asfloats(const std::vector<Real>& values) {
  return std::vector<float>(values.begin(), values.end());
}

// A test's own SystemCache: the single-precision fits' systems, twice as
// many terms as stations.
class FactorisedSystems {
public:
  using Pointer = std::shared_ptr<const vortlindrag::FactorisedSystem>;
  static constexpr std::size_t defaultbound = vortlindrag::SystemCache::defaultbound;

  explicit FactorisedSystems(std::size_t bound = defaultbound) : cache_(bound) {}

  Pointer ask(int count) {
    const std::vector<float> y = asfloats(stations(count));
    return cache_.system(y, static_cast<float>(span), 2 * count, 0);
  }
  static std::size_t bytes(int count) {
    const std::vector<float> y = asfloats(stations(count));
    return vortlindrag::FactorisedSystem(y, static_cast<float>(span), 2 * count, 0).bytes();
  }
  static int stationsof(const Pointer& system) { return system->stations(); }

  // Its fit of a loading has the bits of the single fit.
  static bool right(const Pointer& system, int count) {
    const std::vector<float> y = asfloats(stations(count)), ccl = asfloats(loads(stations(count)));
    const auto terms = static_cast<std::size_t>(2 * count);
    std::vector<float> single(terms), batch(terms), cl(1), cd(1), drag(1);
    std::vector<std::uint32_t> flags(1);
    vortlindrag::computefouriercoefficients(y, ccl, static_cast<float>(span), 0, single);
    system->fit(ccl, 4.0f, {batch, cl, cd, drag, flags});
    for (std::size_t j = 0; j < terms; ++j)
      if (std::bit_cast<std::uint32_t>(single[j]) != std::bit_cast<std::uint32_t>(batch[j]))
        return false;
    return system->complete();
  }

  void setbound(std::size_t bytes) { cache_.setbound(bytes); }
  std::size_t bound() const { return cache_.bound(); }
  vortlindrag::CacheCounts counts() const { return cache_.counts(); }

private:
  vortlindrag::SystemCache cache_;
};

// The process's cache of the double-precision fit's systems, emptied and
// bounded for the test and put back after it; its counts are the test's own.
class DoubleSystems {
public:
  using Pointer = std::shared_ptr<vortlinprecise::SharedSystem>;
  static constexpr std::size_t defaultbound = vortlinprecise::sharedbound;

  explicit DoubleSystems(std::size_t bound = defaultbound) {
    vortlinprecise::setsharedbound(bound);
    vortlinprecise::clearshared();
    start_ = vortlinprecise::sharedcounts();
  }
  ~DoubleSystems() {
    vortlinprecise::setsharedbound(defaultbound);
    vortlinprecise::clearshared();
  }
  DoubleSystems(const DoubleSystems&) = delete;
  DoubleSystems& operator=(const DoubleSystems&) = delete;

  Pointer ask(int count) {
    return vortlinprecise::sharedsystem(stations(count), span, angles(count), 2 * count, false);
  }
  static std::size_t bytes(int count) {
    return vortlinprecise::systembytes(static_cast<std::size_t>(count), 2 * count);
  }
  static int stationsof(const Pointer& system) { return static_cast<int>(system->a.rows()); }

  // Its scaled sines are those of a system made afresh at these stations
  // (the fits through a held system: test_sharedsystems.cpp).
  static bool right(const Pointer& system, int count) {
    const Eigen::MatrixXd fresh = vortlinprecise::scaledsystem(angles(count), 2 * count, false);
    if (system->a.rows() != fresh.rows() || system->a.cols() != fresh.cols()) return false;
    for (Eigen::Index k = 0; k < fresh.size(); ++k)
      if (std::bit_cast<std::uint64_t>(system->a(k)) != std::bit_cast<std::uint64_t>(fresh(k)))
        return false;
    return true;
  }

  void setbound(std::size_t bytes) { vortlinprecise::setsharedbound(bytes); }
  std::size_t bound() const { return vortlinprecise::sharedcachebound(); }
  vortlinprecise::SharedCounts counts() const {
    vortlinprecise::SharedCounts c = vortlinprecise::sharedcounts();
    c.hits -= start_.hits;
    c.misses -= start_.misses;
    c.evictions -= start_.evictions;
    return c;
  }

private:
  static Eigen::VectorXd angles(int count) {
    const std::vector<double> y = stations(count);
    Eigen::VectorXd theta(count);
    for (int i = 0; i < count; ++i) theta(i) = std::acos(2.0 * y[static_cast<std::size_t>(i)] / span);
    return theta;
  }

  vortlinprecise::SharedCounts start_;
};

template <class Use>
class SystemCaches : public testing::Test {};

using Uses = testing::Types<FactorisedSystems, DoubleSystems>;
class UseNames {
public:
  template <class Use>
  static std::string GetName(int) {
    return std::is_same_v<Use, FactorisedSystems> ? "factorised" : "double";
  }
};
TYPED_TEST_SUITE(SystemCaches, Uses, UseNames);

// Room for two of three systems: the one used least recently goes when the
// third comes, the bound holds, and a system let go lives on with its holder.
TYPED_TEST(SystemCaches, TheLeastRecentlyUsedGoFirstAndTheBoundHolds) {
  const std::size_t each = TypeParam::bytes(22);  // the largest of the three
  TypeParam cache(2 * each + each / 2);
  const auto held = cache.ask(20);
  cache.ask(21);
  cache.ask(20);  // 21 is now the least recently used
  cache.ask(22);
  EXPECT_EQ(cache.counts().evictions, 1u);
  EXPECT_EQ(cache.counts().systems, 2u);
  EXPECT_LE(cache.counts().bytes, cache.bound());
  const std::uint64_t hits = cache.counts().hits;
  EXPECT_EQ(cache.ask(20), held);
  EXPECT_EQ(cache.counts().hits, hits + 1);
  const std::uint64_t misses = cache.counts().misses;
  const auto again = cache.ask(21);
  EXPECT_EQ(cache.counts().misses, misses + 1) << "21 was let go";
  EXPECT_TRUE(TypeParam::right(again, 21));

  cache.setbound(each);
  EXPECT_LE(cache.counts().bytes, each);
  EXPECT_EQ(cache.counts().systems, 1u);
  EXPECT_EQ(TypeParam::stationsof(held), 20) << "a system let go lives on with its holder";
  EXPECT_TRUE(TypeParam::right(held, 20));
}

// A system one byte larger than the bound is built and handed out, not
// kept; one of exactly the bound is kept.
TYPED_TEST(SystemCaches, ASystemLargerThanTheBoundIsBuiltButNotKept) {
  const std::size_t bytes = TypeParam::bytes(30);
  TypeParam cache(bytes - 1);
  const auto first = cache.ask(30);
  EXPECT_TRUE(TypeParam::right(first, 30));
  EXPECT_NE(cache.ask(30), first);
  EXPECT_EQ(cache.counts().systems, 0u);
  EXPECT_EQ(cache.counts().evictions, 0u) << "never kept, so never let go";
  EXPECT_EQ(cache.counts().misses, 2u);
  cache.setbound(bytes);
  const auto kept = cache.ask(30);
  EXPECT_EQ(cache.ask(30), kept);
  EXPECT_EQ(cache.counts().systems, 1u);
  EXPECT_EQ(cache.counts().bytes, bytes);
}

// A bound of 0 lets every system go and keeps none: each request builds its
// own, a miss, and each is the right system.
TYPED_TEST(SystemCaches, BoundZeroSwitchesItOff) {
  TypeParam cache;
  cache.ask(5);
  cache.setbound(0);
  EXPECT_EQ(cache.counts().systems, 0u);
  EXPECT_EQ(cache.counts().bytes, 0u);
  const auto before = cache.counts();
  const auto first = cache.ask(5), second = cache.ask(5);
  EXPECT_NE(first, second);
  EXPECT_TRUE(TypeParam::right(first, 5));
  EXPECT_TRUE(TypeParam::right(second, 5));
  EXPECT_EQ(cache.counts().hits, before.hits);
  EXPECT_EQ(cache.counts().misses, before.misses + 2);
  EXPECT_EQ(cache.counts().systems, 0u);
  EXPECT_EQ(cache.counts().bytes, 0u);
}

// Eight threads ask for three systems, five times each, at once: each
// system is built once, every thread is handed that one, and it fits right.
TYPED_TEST(SystemCaches, EightThreadsAskingAtOnceWaitForOneBuildOfEach) {
  TypeParam cache;
  const int counts[] = {12, 13, 14};
  std::vector<std::vector<typename TypeParam::Pointer>> seen(8);
  std::vector<std::vector<bool>> right(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t round = 0; round < 5; ++round) {
        const int count = counts[(t + round) % 3];
        seen[t].push_back(cache.ask(count));
        right[t].push_back(TypeParam::right(seen[t].back(), count));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(cache.counts().misses, 3u);
  EXPECT_EQ(cache.counts().hits, 8u * 5u - 3u);
  EXPECT_EQ(cache.counts().systems, 3u);
  for (std::size_t t = 0; t < 8; ++t) {
    for (std::size_t round = 0; round < 5; ++round) {
      const std::size_t which = (t + round) % 3;
      EXPECT_EQ(seen[t][round], seen[which][0]) << "thread " << t << ", round " << round;
      EXPECT_TRUE(right[t][round]) << "thread " << t << ", round " << round;
    }
  }
}

}  // namespace
