// Decks for the Python package: read from a file through the program's deck
// interpreter, or made from arrays with their values checked. Nothing here
// throws; a problem comes back as its kind and a message for the caller to
// raise (python/problem.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "deck/processcommands.hpp"
#include "python/problem.hpp"

namespace vortlinpython {

// A deck and the name it was opened under (empty for one made from arrays).
struct Deck {
  vortlin::DeckRecord record;
  std::string name;
};

// Opens the deck as the dialogue does, under the name as given and then with
// ".ccl" appended, reads it to its end and applies the TERMS rule.
Problem readdeckfile(const std::string& path, Deck& deck);

struct DeckValues {
  std::span<const float> y;
  std::span<const float> ccl;
  float span = 1.0f;
  float sref = 1.0f;
  bool symmetric = true;
  std::optional<std::int64_t> terms;  // none: twice the number of points
  std::string_view title;
};

// A deck from values: the same record a file with these values would give,
// once the values pass the checks (equal lengths, at least one and at most
// vortlin::maxloadingpoints points, finite values, a nonzero span and area, terms the fit can
// take, a title of one line that fits the report).
Problem makedeck(const DeckValues& values, Deck& deck);

// The problem, if any, of a deck's title: more than a deck line holds, or
// more than one line.
Problem titleproblem(std::string_view title);

// The problem, if any, that keeps vortlin from fitting the deck: no terms,
// or a bordered system too large for the run-time array rule.
Problem fitproblem(const vortlin::DeckRecord& deck);

}  // namespace vortlinpython
