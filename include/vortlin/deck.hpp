// The deck record: what the deck reader gives the rest of the program (the
// limits of a deck are in vortlin/limits.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vortlin/limits.hpp"

namespace vortlin {

// The deck record, owned by the main sequence for the whole run. title, sref,
// span and nterms get their starting values each time a deck is read.
// symloading is true from the start of the program and only ASYM clears it:
// reading a deck never sets it back, so create the record once per run.
struct DeckRecord {
  std::string title = std::string(decklinelength, ' ');
  float sref = 1.0f;
  float span = 1.0f;
  std::int32_t nterms = 0;
  std::int32_t npts = 0;
  std::vector<float> y;    // npts stations, in deck order
  std::vector<float> ccl;  // npts loads, in deck order
  std::int32_t symloading = 1;
};

// The deck file that the deck reader reads back into this record: TITLE
// (the title after the keyword's column, as the reader takes it, its
// trailing blanks dropped), SREF, SPAN, TERMS, ASYM for an asymmetric
// loading, and the LOADING table of y and ccl, one point a line, in the
// record's order. Every number is written with nine significant digits, so
// it reads back as the same float. Lines end in LF.
std::string decktext(const DeckRecord& deck);

}  // namespace vortlin
