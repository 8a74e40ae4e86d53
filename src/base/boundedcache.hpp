// Internal: the one policy of the process's caches of systems, a template
// over the key and the value held, used by the single-precision fits'
// factorised systems and the double-precision fit's systems alike.
//
// Values are found by key (the exact bits of the stations and what else
// makes a system differ) and the least recently used go first: the held
// bytes stay within the bound. A value larger than the bound is built and
// handed out but not kept, and a bound of 0 switches the cache off, every
// request building its own. A value that leaves the cache lives on while a
// caller holds it.
//
// Thread-safe: values are built outside the lock, and a request for a key
// being built waits for that build instead of making its own. The cache
// holds a few systems of megabytes each, so a walk of its list finds one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <utility>

namespace base {

struct CacheCounts {
  std::uint64_t hits = 0;       // requests answered by a held or building value
  std::uint64_t misses = 0;     // requests that built one
  std::uint64_t evictions = 0;  // values let go to keep within the bound
  std::size_t systems = 0;      // held now
  std::size_t bytes = 0;        // held now
};

// What a build gives the cache: the value, the bytes it counts for, and
// whether it may be kept at all (a system whose arrays could not be had is
// handed out but not kept, and a request that waited for it builds again).
template <class Value>
struct Built {
  std::shared_ptr<Value> value;
  std::size_t bytes = 0;
  bool keepable = true;
};

// Key needs ==; Value is what the cache hands out shared.
template <class Key, class Value>
class BoundedCache {
public:
  using Pointer = std::shared_ptr<Value>;

  explicit BoundedCache(std::size_t bound) : bound_(bound) {}
  BoundedCache(const BoundedCache&) = delete;
  BoundedCache& operator=(const BoundedCache&) = delete;

  // The value of key: the held one, the one another thread is building, or
  // build()'s (a Built<Value>), kept within the bound. An exception from
  // build leaves the cache as it was and reaches the callers waiting too.
  template <class Build>
  Pointer find(Key key, const Build& build) {
    std::unique_lock guard(lock_);
    if (bound_ == 0) {
      ++counts_.misses;
      guard.unlock();
      return build().value;
    }
    if (const auto found = heldof(key); found != held_.end()) {
      ++counts_.hits;
      held_.splice(held_.begin(), held_, found);
      return found->value;
    }
    if (const auto under = buildingof(key); under != building_.end()) {
      ++counts_.hits;
      const std::shared_future<Built<Value>> waiting = under->made;
      guard.unlock();
      Built<Value> made = waiting.get();
      return made.keepable ? std::move(made.value) : build().value;
    }
    ++counts_.misses;
    std::promise<Built<Value>> promise;
    const auto mine = building_.insert(building_.end(), {std::move(key), promise.get_future().share()});
    guard.unlock();

    Built<Value> made;
    try {
      made = build();
    } catch (...) {
      guard.lock();
      building_.erase(mine);
      guard.unlock();
      promise.set_exception(std::current_exception());
      throw;
    }

    guard.lock();
    if (made.keepable && made.bytes <= bound_) {
      held_.push_front({std::move(mine->key), made.value, made.bytes});
      counts_.bytes += made.bytes;
      ++counts_.systems;
      keepwithin();
    }
    building_.erase(mine);
    guard.unlock();
    promise.set_value(made);
    return std::move(made.value);
  }

  // A value built for a request the cache cannot key (its key's own arrays
  // could not be had): counted, never kept.
  template <class Build>
  Pointer unkeyed(const Build& build) {
    {
      const std::lock_guard guard(lock_);
      ++counts_.misses;
    }
    return build().value;
  }

  // A new bound, the least recently used let go down to it.
  void setbound(std::size_t bytes) {
    const std::lock_guard guard(lock_);
    bound_ = bytes;
    keepwithin();
  }

  std::size_t bound() const {
    const std::lock_guard guard(lock_);
    return bound_;
  }

  // Let every value go; the counts of requests and evictions stay.
  void clear() {
    const std::lock_guard guard(lock_);
    held_.clear();
    counts_.systems = 0;
    counts_.bytes = 0;
  }

  CacheCounts counts() const {
    const std::lock_guard guard(lock_);
    return counts_;
  }

private:
  struct Held {
    Key key;
    Pointer value;
    std::size_t bytes = 0;
  };
  struct Building {
    Key key;
    std::shared_future<Built<Value>> made;
  };

  typename std::list<Held>::iterator heldof(const Key& key) {
    return std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.key == key; });
  }
  typename std::list<Building>::iterator buildingof(const Key& key) {
    return std::find_if(building_.begin(), building_.end(),
                        [&](const Building& b) { return b.key == key; });
  }

  // Let the least recently used go until the held bytes are within the bound.
  void keepwithin() {
    while (counts_.bytes > bound_ && !held_.empty()) {
      counts_.bytes -= held_.back().bytes;
      held_.pop_back();
      --counts_.systems;
      ++counts_.evictions;
    }
  }

  mutable std::mutex lock_;
  std::size_t bound_;
  std::list<Held> held_;  // most recently used first
  std::list<Building> building_;
  CacheCounts counts_;
};

}  // namespace base
