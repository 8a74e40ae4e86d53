// The report vortlin writes for a deck, made in-process by the program's own
// writers: header, input summary, coefficient table and result records.
#pragma once

#include <string>

#include "python/deckinput.hpp"
#include "python/reportfit.hpp"

namespace vortlinpython {

// The bytes of vortlin.out for the deck, its name shown as deckname and the
// date-and-time text datetime (see programprocedures::datetimestr). A deck
// without terms gives what the program leaves then: header and summary.
// On a problem (no storage, no temporary file) the text is empty.
std::string reporttext(const vortlin::DeckRecord& deck, const std::string& deckname,
                       const std::string& datetime, const FitSettings& settings, Problem& problem);

}  // namespace vortlinpython
