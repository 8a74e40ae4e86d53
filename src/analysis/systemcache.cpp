// The cache of factorised systems: the process's one cache policy
// (base/boundedcache.hpp) over the key of a single-precision fit's system.
#include "vortlin/systemcache.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "base/boundedcache.hpp"
#include "base/runarray.hpp"
#include "vortlin/series.hpp"

namespace vortlindrag {

namespace {

using SystemPointer = std::shared_ptr<const FactorisedSystem>;

// Stations and span are compared as bits, not as floats: 0.0 and -0.0 make different keys, while a
// NaN matches the same NaN, which float equality would refuse.
struct Key {
  std::vector<std::uint32_t> stations;  // the bits of y
  std::uint32_t span = 0;
  std::int32_t terms = 0;
  bool symmetric = false;
  Kernel kernel = Kernel::automatic;
  std::uint64_t hash = 0;

  bool operator==(const Key& other) const {
    // The hash turns away most unequal keys before the long comparison of stations. Equal hashes
    // decide nothing alone, so a collision cannot hand out another fit's system.
    return hash == other.hash && span == other.span && terms == other.terms &&
           symmetric == other.symmetric && kernel == other.kernel && stations == other.stations;
  }
};

// FNV-1a over the key's words.
std::uint64_t hashof(const Key& key) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  const auto mix = [&h](std::uint64_t word) {
    h ^= word;
    h *= 0x100000001b3ull;
  };
  for (const std::uint32_t bits : key.stations) mix(bits);
  mix(key.span);
  mix(static_cast<std::uint32_t>(key.terms));
  mix(key.symmetric ? 1 : 0);
  mix(static_cast<std::uint64_t>(key.kernel));
  return h;
}

// The key, or false when its copy of the stations cannot be had.
bool keyof(std::span<const float> y, float span, std::int32_t terms, std::int32_t symloading,
           const Context& ctx, Key& key) {
  // On failure the key is left half made, without its hash, and must not be looked up.
  if (!makearray(key.stations, static_cast<std::int64_t>(y.size()), ctx.arrayfailure))
    return false;
  if (!y.empty()) std::memcpy(key.stations.data(), y.data(), y.size_bytes());
  key.span = std::bit_cast<std::uint32_t>(span);
  // Negative counts share the key of zero terms: -3 and 0 both give 0.
  key.terms = std::max(terms, 0);
  key.symmetric = vortlin::issymmetric(symloading);
  key.kernel = ctx.kernel;
  // Taken last, since it reads each field set above; a field changed later would leave it stale.
  key.hash = hashof(key);
  return true;
}

// A system as the cache counts it: kept only when its arrays were all had.
base::Built<const FactorisedSystem> built(SystemPointer system) {
  // Both are read before the return, whose braces are evaluated left to right: the move there
  // empties the pointer first.
  const std::size_t bytes = system->bytes();
  const bool complete = system->complete();
  return {std::move(system), bytes, complete};
}

}  // namespace

struct SystemCache::State {
  explicit State(std::size_t bound) : cache(bound) {}
  base::BoundedCache<Key, const FactorisedSystem> cache;
};

SystemCache::SystemCache(std::size_t bound) : state_(std::make_unique<State>(bound)) {}

SystemCache::~SystemCache() = default;

std::shared_ptr<const FactorisedSystem> SystemCache::system(std::span<const float> y, float span,
                                                            std::int32_t terms,
                                                            std::int32_t symloading,
                                                            const Context& ctx) {
  // Captures by reference are enough, as the cache runs this only during the call, on the calling
  // thread, and does not store it. It may not run at all, when a held system answers.
  const auto build = [&] {
    return built(std::make_shared<const FactorisedSystem>(y, span, terms, symloading, ctx));
  };
  Key key;
  if (!keyof(y, span, terms, symloading, ctx, key)) return state_->cache.unkeyed(build);
  // A request that waited for another thread's incomplete system runs build itself, with its own
  // arguments.
  return state_->cache.find(std::move(key), build);
}

void SystemCache::setbound(std::size_t bytes) { state_->cache.setbound(bytes); }

std::size_t SystemCache::bound() const { return state_->cache.bound(); }

void SystemCache::clear() { state_->cache.clear(); }

CacheCounts SystemCache::counts() const {
  const base::CacheCounts c = state_->cache.counts();
  return {c.hits, c.misses, c.evictions, c.systems, c.bytes};
}

SystemCache& processcache() {
  // Made at the first call, which the language keeps to one thread while others wait.
  static SystemCache cache;
  return cache;
}

}  // namespace vortlindrag
