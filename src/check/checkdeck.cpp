#include "check/checkdeck.hpp"

#include "records/records.hpp"

namespace vortlincheck {

std::string readdeckfile(const std::string& path, vortlin::DeckRecord& deck) {
  records::Units units;
  if (units.openread(records::deckunit, path) != 0) return "cannot read deck " + path;
  const vortlin::DeckOutcome outcome = vortlin::readdeck(units, records::deckunit, deck, nullptr);
  units.close(records::deckunit);
  switch (outcome) {
    case vortlin::DeckOutcome::read:
      if (reportfitpossible(deck)) return {};
      return path + ": " + std::to_string(deck.nterms) + " terms are more than vortlin can fit";
    case vortlin::DeckOutcome::toomanypoints:
      return path + ": more than " + std::to_string(vortlin::maxloadingpoints) + " loading points";
    case vortlin::DeckOutcome::nostorage:
      break;
  }
  return path + ": not enough memory for the loading table";
}

DeckCheck checkdeck(const std::string& path, double tolerance, Spanwise spanwise) {
  DeckCheck check;
  check.deckname = path;
  check.problem = readdeckfile(path, check.deck);
  if (check.problem.empty()) check.comparison = compare(check.deck, tolerance, spanwise);
  return check;
}

}  // namespace vortlincheck
