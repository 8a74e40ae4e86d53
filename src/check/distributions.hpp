// Spanwise distributions of a checked deck: the loading of the deck and of
// both fits, the induced angle and the local induced drag, at the deck's
// stations and at stations evenly spaced in the spanwise angle.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "deck/processcommands.hpp"

namespace vortlincheck {

// One column per quantity, one row per station.
struct SpanwiseTable {
  std::vector<double> y;
  std::vector<double> etahalfspan;  // 2 y / span
  std::vector<double> deckccl;    // the deck's load; not-a-number between its stations
  std::vector<double> doubleccl;  // the series of each fit
  std::vector<double> singleccl;
  std::vector<double> doubleangle;  // induced angle alpha_i, radians
  std::vector<double> singleangle;
  std::vector<double> doubledrag;  // local induced drag c cdi = ccl alpha_i
  std::vector<double> singledrag;
};

struct Distributions {
  SpanwiseTable stations;  // at the deck's stations, in the deck's order
  SpanwiseTable angles;    // at evenly spaced angles, from the tip at y = span/2
};

// Rows at evenly spaced angles: over the half span 0 <= theta <= pi/2 for a
// symmetric loading, over the whole span otherwise, both tips included.
inline constexpr int distributionangles = 101;

Distributions spanwise(const vortlin::DeckRecord& deck, std::span<const float> singlecoeff,
                       std::span<const double> doublecoeff);

// The CSV file of --distributions: a header line, then one line a row, the
// deck's stations first:
//   where,y,eta_half_span,ccl_deck,ccl_double,ccl_single,alpha_i_double,alpha_i_single,
//   ccl_cdi_double,ccl_cdi_single
// where is "station" or "angle", eta_half_span is 2y/span (the report's
// loading table names y/span eta); a value that is not finite is left empty.
std::string distributionscsv(const Distributions& d);

}  // namespace vortlincheck
