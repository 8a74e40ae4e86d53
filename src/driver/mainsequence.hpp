// The body of a run: dialogue, deck, fit, table, results, closing messages.
// The report's parts are written by the report module's writers
// (report/runreport.hpp), each as the run reaches it.
#pragma once

#include <optional>
#include <string_view>

#include "base/runending.hpp"
#include "deck/processcommands.hpp"
#include "fits/runfits.hpp"
#include "records/records.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlinrun {

// Makes one run on the console and the files of units and returns how it
// ended, with the floating-point flags it raised; the caller's flags are as
// they were, joined by the run's. Nothing here ends the process: the
// program's entry does that with what this returns. A given deck name
// answers the dialogue's first question (see programprocedures::welcome).
base::RunOutcome mainsequence(records::Units& units,
                              std::optional<std::string_view> givenname = std::nullopt);

// The deck's reading in a run: read the deck open on the deck unit, close
// it, and, when it was read to its end, tell the console "Input data has
// been read." and append the input summary to the report. On any other
// outcome nothing is written; the caller ends the run.
vortlin::DeckOutcome readinput(records::Units& units, vortlin::DeckRecord& deck,
                               const vortlindrag::ArrayFailureHandler& onfailure);

}  // namespace vortlinrun
