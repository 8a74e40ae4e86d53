// The Trefftz-plane sum of a loading (trefftzsum.hpp).
#include "precisefit/trefftzsum.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vortlinprecise {

namespace {

using std::numbers::pi;

// The images of the places across the whole span, ascending: a mirrored
// place off the root has two.
struct Images {
  std::vector<double> z;
  std::vector<Eigen::Index> place;
};

Images spanimages(const TrefftzSum& sum) {
  Images images;
  const Eigen::VectorXd& at = sum.places.at;
  if (sum.places.folded) {
    for (Eigen::Index d = at.size() - 1; d >= 0; --d) {
      if (at(d) > 0.0) {
        images.z.push_back(-at(d));
        images.place.push_back(d);
      }
    }
  }
  for (Eigen::Index d = 0; d < at.size(); ++d) {
    images.z.push_back(at(d));
    images.place.push_back(d);
  }
  return images;
}

// The strip edge between neighbouring stations a < b: their midpoint in
// theta, or in y where rounding puts that outside (a, b). Made on the right
// half and mirrored, so a mirrored loading has mirrored strips to the bit.
double edgebetween(double a, double b, double halfspan) {
  if (a == -b) return 0.0;
  if (a + b < 0.0) return -edgebetween(-b, -a, halfspan);
  const double middle = 0.5 * (std::acos(a / halfspan) + std::acos(b / halfspan));
  const double edge = halfspan * std::cos(middle);
  return a < edge && edge < b ? edge : a + 0.5 * (b - a);
}

}  // namespace

TrefftzSum trefftzsum(std::span<const double> y, std::span<const std::size_t> stations,
                      double span, double sref, bool symmetric) {
  TrefftzSum sum;
  sum.places = placesof(y, stations, symmetric && onehalf(y, stations, span));
  const bool mirrored = sum.places.folded;
  const Images images = spanimages(sum);
  const std::size_t count = images.z.size();
  const double halfspan = 0.5 * span;

  std::vector<double> edge(count + 1);
  edge[0] = -halfspan;
  edge[count] = halfspan;
  for (std::size_t k = 1; k < count; ++k) edge[k] = edgebetween(images.z[k - 1], images.z[k], halfspan);
  std::vector<double> width(count), point(count);
  for (std::size_t k = 0; k < count; ++k) {
    width[k] = edge[k + 1] - edge[k];
    // On a tip the downwash of the tip vortex is unbounded: take it at the
    // middle of the strip.
    point[k] = std::abs(images.z[k]) == halfspan ? 0.5 * (edge[k] + edge[k + 1]) : images.z[k];
  }

  const Eigen::Index places = sum.places.at.size();
  sum.lift = Eigen::VectorXd::Zero(places);
  for (std::size_t k = 0; k < count; ++k) sum.lift(images.place[k]) += width[k] / sref;

  // The strips that shed trailing vortices: neighbouring images of one
  // place (a mirrored half span's innermost pair) are one strip with no
  // vortex between them. As two strips, their facing vortices would cancel
  // only after rounding huge terms, at a station within rounding of the root.
  std::vector<std::size_t> first, last;  // the images each such strip spans
  for (std::size_t k = 0; k < count; ++k) {
    if (k > 0 && images.place[k] == images.place[k - 1]) {
      last.back() = k;
    } else {
      first.push_back(k);
      last.push_back(k);
    }
  }

  // One row per place, from its image on the right; a mirrored image's row
  // is the same, so a place with two images counts its row twice.
  sum.drag = RowMatrix::Zero(places, places);
  const double scale = -1.0 / (8.0 * pi * sref);
  for (std::size_t i = 0; i < count; ++i) {
    if (mirrored && images.z[i] < 0.0) continue;
    const double imagecount = mirrored && images.z[i] > 0.0 ? 2.0 : 1.0;
    const double factor = scale * imagecount * width[i];
    auto row = sum.drag.row(images.place[i]);
    for (std::size_t j = 0; j < first.size(); ++j) {
      const double inner = edge[first[j]], outer = edge[last[j] + 1];
      row(images.place[first[j]]) +=
          factor * (outer - inner) / ((point[i] - inner) * (point[i] - outer));
    }
  }
  return sum;
}

}  // namespace vortlinprecise
