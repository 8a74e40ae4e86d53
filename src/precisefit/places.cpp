// The distinct places of a loading's stations (places.hpp).
#include "precisefit/places.hpp"

#include <algorithm>
#include <cmath>

namespace vortlinprecise {

// An empty station list counts as one half, since all_of holds on an empty range. With a span of
// 10 the tolerance is 1e-11, so stations at -1e-12, 2 and 5 still pass as right.
bool onehalf(std::span<const double> y, std::span<const std::size_t> stations, double span) {
  const double root = 1e-12 * span;
  const auto right = [&](std::size_t s) { return y[s] >= -root; };
  const auto left = [&](std::size_t s) { return y[s] <= root; };
  return std::all_of(stations.begin(), stations.end(), right) ||
         std::all_of(stations.begin(), stations.end(), left);
}

Places placesof(std::span<const double> y, std::span<const std::size_t> stations, bool folded) {
  Places p;
  p.folded = folded;
  const auto position = [&](std::size_t s) { return folded ? std::abs(y[s]) : y[s]; };
  std::vector<std::size_t> order(stations.begin(), stations.end());
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return position(a) < position(b); });
  std::vector<double> at;
  for (std::size_t s : order) {
    // Sorting has put equal positions side by side, so comparing with the last place finds every
    // duplicate. The comparison is exact: folded y of -2, 1, 2 gives places 1 and 2, the second
    // shared by two stations.
    if (at.empty() || position(s) != at.back()) at.push_back(position(s));
    p.shares.push_back({s, static_cast<Eigen::Index>(at.size() - 1), 1.0});
  }
  std::vector<double> count(at.size(), 0.0);
  for (const StationShare& s : p.shares) count[static_cast<std::size_t>(s.place)] += 1.0;
  // Shares wait for the full counts; each place has at least one station, so no count is zero.
  for (StationShare& s : p.shares) s.share = 1.0 / count[static_cast<std::size_t>(s.place)];
  p.at = Eigen::Map<const Eigen::VectorXd>(at.data(), static_cast<Eigen::Index>(at.size()));
  return p;
}

Eigen::VectorXd placeloads(const Places& places, std::span<const double> ccl) {
  Eigen::VectorXd loads = Eigen::VectorXd::Zero(places.at.size());
  // Shares at a place sum to one, so loads 4 and 6 at 0.5 each give 5.
  for (const StationShare& s : places.shares) loads(s.place) += s.share * ccl[s.station];
  return loads;
}

}  // namespace vortlinprecise
