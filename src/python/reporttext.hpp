// The report vortlin writes for a deck, made in-process by the program's own
// writers into memory: header, input summary, and the run's fits with their
// records.
#pragma once

#include <string>

#include "fits/runfits.hpp"
#include "python/deckinput.hpp"

namespace vortlinpython {

// The bytes of vortlin.out for the deck, its name shown as deckname and the
// date-and-time text datetime (see programprocedures::datetimestr). A deck
// without terms gives what the program leaves then: header and summary.
// When an array cannot be had the text is empty and problem says why.
std::string reporttext(const vortlin::DeckRecord& deck, const std::string& deckname,
                       const std::string& datetime, const vortlinfits::FitSettings& settings,
                       Problem& problem);

}  // namespace vortlinpython
