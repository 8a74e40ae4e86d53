/*
 * Tabulates the spanwise loading, induced angle and local induced drag of a deck's single- and
 * double-precision fits beside the deck's own load, and writes the tables as CSV text. spanwise
 * builds two tables through filledtable, which sizes all columns first and then asks a station
 * callback for each row's y and deck load; fillrow derives the other columns from these. The two
 * tables differ only in that callback and in the row count. Not-a-number marks a missing value
 * from the table to the CSV, where it becomes an empty field.
 */
#include "check/distributions.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <utility>

#include "precisefit/inparts.hpp"
#include "vortlin/precisefit.hpp"
#include "vortlin/series.hpp"
#include "vortlin/spanwise.hpp"

namespace vortlincheck {

namespace {

constexpr double notanumber = std::numeric_limits<double>::quiet_NaN();

// A table of count rows, every column sized.
SpanwiseTable sizedtable(std::size_t count) {
  SpanwiseTable t;
  for (std::vector<double>* column :
       {&t.y, &t.etahalfspan, &t.deckccl, &t.doubleccl, &t.singleccl, &t.doubleangle,
        &t.singleangle, &t.doubledrag, &t.singledrag}) {
    // Full length before any row is filled, so that rows can be written by index in any order and
    // no column moves in memory meanwhile.
    column->assign(count, notanumber);
  }
  return t;
}

// Writes row k alone and only reads its other arguments, so that different rows can be filled at
// the same time. The drag columns are products of the loading and angle columns and must come
// after them.
void fillrow(SpanwiseTable& t, std::size_t k, const vortlin::DeckRecord& deck,
             std::span<const double> single, std::span<const double> precise, double y,
             double deckccl) {
  const bool symmetric = vortlin::issymmetric(deck.symloading);
  const double etahalfspan = 2.0 * y / deck.span;
  t.y[k] = y;
  t.etahalfspan[k] = etahalfspan;
  t.deckccl[k] = deckccl;
  t.doubleccl[k] = vortlinprecise::seriesloading(precise, deck.span, symmetric, y);
  t.singleccl[k] = vortlinprecise::seriesloading(single, deck.span, symmetric, y);
  t.doubleangle[k] = vortlinprecise::inducedangle(precise, symmetric, etahalfspan);
  t.singleangle[k] = vortlinprecise::inducedangle(single, symmetric, etahalfspan);
  t.doubledrag[k] = t.doubleccl[k] * t.doubleangle[k];
  t.singledrag[k] = t.singleccl[k] * t.singleangle[k];
}

// Row k of t for k = 0 .. count - 1 from station(k) = {y, deck's ccl}, the
// rows shared out over the cores when there are many terms.
template <typename Station>
SpanwiseTable filledtable(std::size_t count, const vortlin::DeckRecord& deck,
                          std::span<const double> single, std::span<const double> precise,
                          const Station& station) {
  SpanwiseTable t = sizedtable(count);
  const auto rows = static_cast<std::int64_t>(count);
  const auto fill = [&](std::int64_t first, std::int64_t last, base::Threads) {
    for (std::int64_t r = first; r < last; ++r) {
      const auto [y, deckccl] = station(static_cast<std::size_t>(r));
      fillrow(t, static_cast<std::size_t>(r), deck, single, precise, y, deckccl);
    }
  };
  vortlinprecise::inranges(
      rows, vortlinprecise::helpersforseries(rows, static_cast<std::int64_t>(precise.size())),
      fill);
  return t;
}

void addnumber(std::string& line, double value) {
  line += ',';
  // The comma is already written, so a missing value still takes up its column.
  if (!std::isfinite(value)) return;
  char text[32];
  // The shortest digits that read back as the same double, at most 24 characters.
  const auto result = std::to_chars(text, text + sizeof text, value);
  line.append(text, result.ptr);
}

void addrows(std::string& out, const char* where, const SpanwiseTable& t) {
  for (std::size_t k = 0; k < t.y.size(); ++k) {
    std::string line = where;
    for (double value : {t.y[k], t.etahalfspan[k], t.deckccl[k], t.doubleccl[k], t.singleccl[k],
                         t.doubleangle[k], t.singleangle[k], t.doubledrag[k], t.singledrag[k]}) {
      addnumber(line, value);
    }
    out += line + "\n";
  }
}

}  // namespace

Distributions spanwise(const vortlin::DeckRecord& deck, std::span<const float> singlecoeff,
                       std::span<const double> doublecoeff) {
  // Widening float to double is exact, so both fits go through the same evaluation and differ only
  // by their coefficients.
  const std::vector<double> single(singlecoeff.begin(), singlecoeff.end());
  Distributions d;
  const std::size_t stations = std::min(deck.y.size(), deck.ccl.size());
  d.stations = filledtable(stations, deck, single, doublecoeff, [&deck](std::size_t i) {
    return std::pair<double, double>{deck.y[i], deck.ccl[i]};
  });
  const double last =
      vortlin::issymmetric(deck.symloading) ? std::numbers::pi / 2 : std::numbers::pi;
  d.angles = filledtable(distributionangles, deck, single, doublecoeff, [&](std::size_t k) {
    // With 101 rows a symmetric loading has k = 50 at pi/4, eta 0.707, and k = 100 at the root;
    // otherwise k = 50 is the root and k = 100 the tip at eta = -1.
    const double theta = last * static_cast<double>(k) / (distributionangles - 1);
    // cos(pi/2) is 6e-17, not 0: the root is at y = 0.
    const double cosine = std::cos(theta);
    const double etahalfspan = std::abs(cosine) < 1e-15 ? 0.0 : cosine;
    return std::pair<double, double>{deck.span / 2.0 * etahalfspan, notanumber};
  });
  return d;
}

std::string distributionscsv(const Distributions& d) {
  std::string out =
      "where,y,eta_half_span,ccl_deck,ccl_double,ccl_single,alpha_i_double,alpha_i_single,"
      "ccl_cdi_double,ccl_cdi_single\n";
  addrows(out, "station", d.stations);
  addrows(out, "angle", d.angles);
  return out;
}

}  // namespace vortlincheck
