#include "check/distributions.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

#include "vortlin/precisefit.hpp"
#include "vortlin/spanwise.hpp"

namespace vortlincheck {

namespace {

constexpr double notanumber = std::numeric_limits<double>::quiet_NaN();

void addrow(SpanwiseTable& t, const vortlin::DeckRecord& deck, std::span<const double> single,
            std::span<const double> precise, double y, double deckccl) {
  const bool symmetric = deck.symloading != 0;
  const double eta = 2.0 * y / deck.span;
  t.y.push_back(y);
  t.eta.push_back(eta);
  t.deckccl.push_back(deckccl);
  t.doubleccl.push_back(vortlinprecise::seriesloading(precise, deck.span, symmetric, y));
  t.singleccl.push_back(vortlinprecise::seriesloading(single, deck.span, symmetric, y));
  t.doubleangle.push_back(vortlinprecise::inducedangle(precise, symmetric, eta));
  t.singleangle.push_back(vortlinprecise::inducedangle(single, symmetric, eta));
  t.doubledrag.push_back(t.doubleccl.back() * t.doubleangle.back());
  t.singledrag.push_back(t.singleccl.back() * t.singleangle.back());
}

void addnumber(std::string& line, double value) {
  line += ',';
  if (!std::isfinite(value)) return;
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  line.append(text, result.ptr);
}

void addrows(std::string& out, const char* where, const SpanwiseTable& t) {
  for (std::size_t k = 0; k < t.y.size(); ++k) {
    std::string line = where;
    for (double value : {t.y[k], t.eta[k], t.deckccl[k], t.doubleccl[k], t.singleccl[k],
                         t.doubleangle[k], t.singleangle[k], t.doubledrag[k], t.singledrag[k]}) {
      addnumber(line, value);
    }
    out += line + "\n";
  }
}

}  // namespace

Distributions spanwise(const vortlin::DeckRecord& deck, std::span<const float> singlecoeff,
                       std::span<const double> doublecoeff) {
  const std::vector<double> single(singlecoeff.begin(), singlecoeff.end());
  Distributions d;
  for (std::size_t i = 0; i < deck.y.size() && i < deck.ccl.size(); ++i) {
    addrow(d.stations, deck, single, doublecoeff, deck.y[i], deck.ccl[i]);
  }
  const double last = deck.symloading != 0 ? std::numbers::pi / 2 : std::numbers::pi;
  for (int k = 0; k < distributionangles; ++k) {
    const double theta = last * k / (distributionangles - 1);
    // cos(pi/2) is 6e-17, not 0: the root is at y = 0.
    const double cosine = std::cos(theta);
    const double eta = std::abs(cosine) < 1e-15 ? 0.0 : cosine;
    addrow(d.angles, deck, single, doublecoeff, deck.span / 2.0 * eta, notanumber);
  }
  return d;
}

std::string distributionscsv(const Distributions& d) {
  std::string out =
      "where,y,eta,ccl_deck,ccl_double,ccl_single,alpha_i_double,alpha_i_single,"
      "ccl_cdi_double,ccl_cdi_single\n";
  addrows(out, "station", d.stations);
  addrows(out, "angle", d.angles);
  return out;
}

}  // namespace vortlincheck
