// The deck interpreter: reads the input deck into the deck record and writes
// the input summary into the report.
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
// loading table into y and ccl (npts elements each). Writes nothing and
// leaves the unit open; nterms is left as the deck gave it (see
// applytermsrule). On toomanypoints, y and ccl hold the first maxloadingpoints points.
DeckOutcome readdeck(records::Units& units, int inunit, DeckRecord& deck,
                     vortlindrag::ArrayFailureHandler onfailure);

// No TERMS, or TERMS 0: twice the number of loading points.
void applytermsrule(DeckRecord& deck);

// The input summary: heading, title, span/area/AR record, column heading and
// one row per loading point.
void writeinputsummary(records::Units& units, int outunit, const DeckRecord& deck);

// The whole of the deck's reading in a run: read the deck, close it, tell the
// console "Input data has been read.", apply the TERMS rule and append the
// input summary to the report on outunit. On any outcome but read, the deck
// is closed and nothing is written; the caller ends the run.
DeckOutcome processcommands(records::Units& units, int inunit, int outunit, DeckRecord& deck,
                            vortlindrag::ArrayFailureHandler onfailure);

}  // namespace vortlin
