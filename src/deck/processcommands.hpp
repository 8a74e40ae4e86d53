// The deck interpreter: reads the input deck into the deck record. It writes
// nothing: the run tells the console and writes the input summary
// (report/inputsummary.hpp) from the record it returns.
//
// The deck is a text file of keyword commands (TITLE, SREF, SPAN, TERMS,
// ASYM), one per line, then a LOADING line and the loading table: one point
// per line, the station y and the load ccl. Nothing in a deck is an error: a
// line that is no command is passed over, an unreadable value leaves its
// setting as it was, and a table line without two numbers is skipped.
#pragma once

#include <cstdint>

#include "records/records.hpp"
#include "vortlin/arrayfailure.hpp"
#include "vortlin/deck.hpp"

namespace vortlin {

enum class DeckOutcome {
  read,           // the deck was read to its end
  toomanypoints,  // a point beyond the table's maxloadingpoints was met; reading stopped there
  nostorage,      // an array could not be had and the failure handler returned
};

// Read the deck open on inunit to its end into deck: the commands, then the
// loading table into y and ccl (npts elements each), then the TERMS rule
// (applytermsrule): the record is the deck as the run fits it. Writes
// nothing and leaves the unit open. On toomanypoints, y and ccl hold the
// first maxloadingpoints points.
DeckOutcome readdeck(records::Units& units, int inunit, DeckRecord& deck,
                     vortlindrag::ArrayFailureHandler onfailure);

// No TERMS, or TERMS 0: twice the number of loading points. A deck's TERMS
// means this wherever the deck comes from, so it is the deck reader's rule;
// a deck made from values (the Python package's) applies it too.
void applytermsrule(DeckRecord& deck);

}  // namespace vortlin
