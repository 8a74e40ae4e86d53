// The cache of the double-precision fit's systems: a list, most recently
// used first, under one lock. It holds a few systems, so a walk finds one.
#include "precisefit/sharedsystems.hpp"

#include <algorithm>
#include <bit>
#include <iterator>
#include <list>
#include <utility>

namespace vortlinprecise {

namespace {

struct Key {
  std::vector<std::uint64_t> y;
  std::uint64_t span = 0;
  std::int32_t nterms = 0;
  bool symmetric = false;
  bool operator==(const Key&) const = default;
};

Key keyof(std::span<const double> y, double span, std::int32_t nterms, bool symmetric) {
  Key key;
  key.y.reserve(y.size());
  for (const double v : y) key.y.push_back(std::bit_cast<std::uint64_t>(v));
  key.span = std::bit_cast<std::uint64_t>(span);
  key.nterms = nterms;
  key.symmetric = symmetric;
  return key;
}

struct Held {
  Key key;
  std::shared_ptr<SharedSystem> system;
  std::size_t bytes = 0;
};

// The process's cache: the fit's one mutable state.
struct Cache {
  std::mutex lock;
  std::list<Held> held;  // most recently used first
  std::size_t bound = sharedbound;
  SharedCounts counts;

  std::list<Held>::iterator find(const Key& key) {
    return std::find_if(held.begin(), held.end(), [&](const Held& h) { return h.key == key; });
  }
  void trim() {
    while (counts.bytes > bound && !held.empty()) {
      counts.bytes -= held.back().bytes;
      held.pop_back();
    }
    counts.systems = held.size();
  }
};

// Never destroyed: the process's end takes its systems' pages back with all
// the others, where giving them back one array at a time, while LAPACK's
// threads still live, took a millisecond or more at 1000 stations.
Cache& cache() {
  static Cache* const c = new Cache;
  return *c;
}

}  // namespace

std::size_t systembytes(std::size_t stations, std::int32_t nterms) {
  const std::size_t terms = static_cast<std::size_t>(std::max<std::int32_t>(nterms, 0));
  return sizeof(double) * (2 * stations * terms + stations * stations);
}

std::shared_ptr<SharedSystem> heldsystem(std::span<const double> y, double span,
                                         std::int32_t nterms, bool symmetric) {
  const Key key = keyof(y, span, nterms, symmetric);
  Cache& c = cache();
  const std::lock_guard<std::mutex> guard(c.lock);
  const auto found = c.find(key);
  if (found == c.held.end()) {
    ++c.counts.misses;
    return nullptr;
  }
  ++c.counts.hits;
  c.held.splice(c.held.begin(), c.held, found);
  return found->system;
}

std::shared_ptr<SharedSystem> keepsystem(std::span<const double> y, double span,
                                         std::int32_t nterms, bool symmetric,
                                         std::shared_ptr<SharedSystem> made) {
  const std::size_t bytes = systembytes(y.size(), nterms);
  Cache& c = cache();
  Key key = keyof(y, span, nterms, symmetric);
  const std::lock_guard<std::mutex> guard(c.lock);
  if (bytes > c.bound) return made;
  const auto found = c.find(key);
  if (found != c.held.end()) return found->system;
  c.held.push_front(Held{std::move(key), made, bytes});
  c.counts.bytes += bytes;
  c.trim();
  return made;
}

SharedCounts sharedcounts() {
  Cache& c = cache();
  const std::lock_guard<std::mutex> guard(c.lock);
  return c.counts;
}

void setsharedbound(std::size_t bytes) {
  Cache& c = cache();
  const std::lock_guard<std::mutex> guard(c.lock);
  c.bound = bytes;
  c.trim();
}

void clearshared() {
  Cache& c = cache();
  const std::lock_guard<std::mutex> guard(c.lock);
  c.held.clear();
  c.counts.bytes = 0;
  c.counts.systems = 0;
}

}  // namespace vortlinprecise
