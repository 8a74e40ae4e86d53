// The cache of the double-precision fit's systems: the process's one cache
// policy (base/boundedcache.hpp) over the key of a double fit's system.
#include "precisefit/sharedsystems.hpp"

#include <algorithm>
#include <bit>
#include <utility>

#include "precisefit/sinesystem.hpp"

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

using Cache = base::BoundedCache<Key, SharedSystem>;

// Never destroyed: the process's end takes its systems' pages back with all
// the others, where giving them back one array at a time, while LAPACK's
// threads still live, took a millisecond or more at 1000 stations.
Cache& cache() {
  static Cache* const c = new Cache(sharedbound);
  return *c;
}

}  // namespace

std::size_t systembytes(std::size_t stations, std::int32_t nterms) {
  const std::size_t terms = static_cast<std::size_t>(std::max<std::int32_t>(nterms, 0));
  return sizeof(double) * (2 * stations * terms + stations * stations);
}

std::shared_ptr<SharedSystem> sharedsystem(std::span<const double> y, double span,
                                           const Eigen::VectorXd& theta, std::int32_t nterms,
                                           bool symmetric) {
  return cache().find(keyof(y, span, nterms, symmetric), [&] {
    auto made = std::make_shared<SharedSystem>();
    made->a = scaledsystem(theta, nterms, symmetric);
    return base::Built<SharedSystem>{std::move(made), systembytes(y.size(), nterms)};
  });
}

SharedCounts sharedcounts() { return cache().counts(); }

std::size_t sharedcachebound() { return cache().bound(); }

void setsharedbound(std::size_t bytes) { cache().setbound(bytes); }

void clearshared() { cache().clear(); }

}  // namespace vortlinprecise
