// Checking one deck file: read it as vortlin does, then compare the fits.
// This is the entry for programs and bindings that check decks themselves.
#pragma once

#include <string>

#include "check/comparison.hpp"
#include "deck/processcommands.hpp"

namespace vortlincheck {

struct DeckCheck {
  std::string deckname;  // the path as given
  std::string problem;   // why the deck could not be checked; empty when it was
  vortlin::DeckRecord deck;
  Comparison comparison;  // meaningful only when problem is empty
};

// Reads the deck at path as vortlin does, with vortlin's terms rule; the
// message is empty on success and names the path otherwise.
std::string readdeckfile(const std::string& path, vortlin::DeckRecord& deck);

// Reads and checks the deck at path.
DeckCheck checkdeck(const std::string& path, double tolerance = defaulttolerance,
                    Spanwise spanwise = Spanwise::included);

}  // namespace vortlincheck
