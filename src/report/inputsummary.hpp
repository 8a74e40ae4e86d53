// The report's input summary of a deck.
#pragma once

#include "records/records.hpp"
#include "vortlin/deck.hpp"

namespace programprocedures {

// The summary's aspect ratio span^2 / sref: span squared kept exact, only
// the quotient rounded. A subnormal span or area raises the denormal flag
// whatever else the division meets (base/operand.hpp).
float aspectratio(const vortlin::DeckRecord& deck);

// The input summary: heading, title, span/area/AR record, column heading and
// one row per loading point.
void writeinputsummary(records::Units& units, int outunit, const vortlin::DeckRecord& deck);

}  // namespace programprocedures
