// The cache of factorised systems: a list in order of use, most recent
// first, and the builds under way, behind one mutex. Systems are built
// outside the lock; a second request for one being built waits on the
// first's future.
#include "vortlin/systemcache.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <future>
#include <list>
#include <mutex>
#include <vector>

#include "base/runarray.hpp"
#include "vortlin/series.hpp"

namespace vortlindrag {

namespace {

using SystemPointer = std::shared_ptr<const FactorisedSystem>;

struct Key {
  std::vector<std::uint32_t> stations;  // the bits of y
  std::uint32_t span = 0;
  std::int32_t terms = 0;
  bool symmetric = false;
  Kernel kernel = Kernel::automatic;
  std::uint64_t hash = 0;

  bool operator==(const Key& other) const {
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
  if (!makearray(key.stations, static_cast<std::int64_t>(y.size()), ctx.arrayfailure))
    return false;
  if (!y.empty()) std::memcpy(key.stations.data(), y.data(), y.size_bytes());
  key.span = std::bit_cast<std::uint32_t>(span);
  key.terms = std::max(terms, 0);
  key.symmetric = vortlin::issymmetric(symloading);
  key.kernel = ctx.kernel;
  key.hash = hashof(key);
  return true;
}

struct Entry {
  Key key;
  SystemPointer system;
  std::size_t bytes = 0;
};

struct Building {
  Key key;
  std::shared_future<SystemPointer> system;
};

}  // namespace

struct SystemCache::State {
  mutable std::mutex lock;
  std::size_t bound = 0;
  std::list<Entry> held;  // most recently used first
  std::list<Building> building;
  CacheCounts counts;

  // Let the least recently used go until the held bytes are within the bound.
  void keepwithin() {
    while (counts.bytes > bound && !held.empty()) {
      counts.bytes -= held.back().bytes;
      held.pop_back();
      --counts.systems;
      ++counts.evictions;
    }
  }
};

SystemCache::SystemCache(std::size_t bound) : state_(std::make_unique<State>()) {
  state_->bound = bound;
}

SystemCache::~SystemCache() = default;

std::shared_ptr<const FactorisedSystem> SystemCache::system(std::span<const float> y, float span,
                                                            std::int32_t terms,
                                                            std::int32_t symloading,
                                                            const Context& ctx) {
  const auto build = [&] {
    return std::make_shared<const FactorisedSystem>(y, span, terms, symloading, ctx);
  };
  State& s = *state_;
  Key key;
  const bool keyed = keyof(y, span, terms, symloading, ctx, key);
  std::unique_lock guard(s.lock);
  if (!keyed || s.bound == 0) {
    ++s.counts.misses;
    guard.unlock();
    return build();
  }
  const auto found = std::find_if(s.held.begin(), s.held.end(),
                                  [&](const Entry& entry) { return entry.key == key; });
  if (found != s.held.end()) {
    ++s.counts.hits;
    s.held.splice(s.held.begin(), s.held, found);
    return found->system;
  }
  const auto under = std::find_if(s.building.begin(), s.building.end(),
                                  [&](const Building& b) { return b.key == key; });
  if (under != s.building.end()) {
    ++s.counts.hits;
    const std::shared_future<SystemPointer> waiting = under->system;
    guard.unlock();
    SystemPointer made = waiting.get();
    // A build that missed its arrays may do better here.
    return made->complete() ? made : build();
  }
  ++s.counts.misses;
  std::promise<SystemPointer> promise;
  const auto mine = s.building.insert(s.building.end(), {key, promise.get_future().share()});
  guard.unlock();

  SystemPointer made = build();

  guard.lock();
  s.building.erase(mine);
  const std::size_t bytes = made->bytes();
  if (made->complete() && bytes <= s.bound) {
    s.held.push_front({std::move(key), made, bytes});
    s.counts.bytes += bytes;
    ++s.counts.systems;
    s.keepwithin();
  }
  guard.unlock();
  promise.set_value(made);
  return made;
}

void SystemCache::setbound(std::size_t bytes) {
  const std::lock_guard guard(state_->lock);
  state_->bound = bytes;
  state_->keepwithin();
}

std::size_t SystemCache::bound() const {
  const std::lock_guard guard(state_->lock);
  return state_->bound;
}

void SystemCache::clear() {
  const std::lock_guard guard(state_->lock);
  state_->held.clear();
  state_->counts.systems = 0;
  state_->counts.bytes = 0;
}

CacheCounts SystemCache::counts() const {
  const std::lock_guard guard(state_->lock);
  return state_->counts;
}

SystemCache& processcache() {
  static SystemCache cache;
  return cache;
}

}  // namespace vortlindrag
