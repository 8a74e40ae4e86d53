// The distinct places of a loading's stations: stations at one place (on a
// symmetric loading's half span, at one |y|) are one station with the mean
// of their loads. Both of the loading's own estimates work on places: two
// loads at one place would give the Trefftz sum a strip of no width, and
// the series' leave-one-out a twin that predicts each of them exactly.
#pragma once

#include <Eigen/Dense>
#include <cstddef>
#include <span>
#include <vector>

namespace vortlinprecise {

struct StationShare {
  std::size_t station = 0;  // index into the loads
  Eigen::Index place = 0;
  double share = 1.0;       // 1 / the stations at the place
};

struct Places {
  std::vector<StationShare> shares;
  Eigen::VectorXd at;  // ascending: |y| where folded, else y
  bool folded = false;
};

// The places of the given stations (indices into y), by |y| where folded.
Places placesof(std::span<const double> y, std::span<const std::size_t> stations, bool folded);

// Whether a symmetric loading's stations cover one half span only (every y
// >= 0, or every y <= 0, a station within rounding of the root, 1e-12 of the
// span, on either side): then they are folded and mirrored.
bool onehalf(std::span<const double> y, std::span<const std::size_t> stations, double span);

// The mean load at each place.
Eigen::VectorXd placeloads(const Places& places, std::span<const double> ccl);

}  // namespace vortlinprecise
