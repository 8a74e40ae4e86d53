// The report's input summary of a deck.
#pragma once

#include "records/records.hpp"
#include "vortlin/deck.hpp"

namespace programprocedures {

// The input summary: heading, title, span/area/AR record, column heading and
// one row per loading point.
void writeinputsummary(records::Units& units, int outunit, const vortlin::DeckRecord& deck);

}  // namespace programprocedures
