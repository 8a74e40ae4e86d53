// The body of a run: dialogue, deck, fit, table, results, closing messages.
#pragma once

#include <optional>
#include <string_view>

#include "deck/processcommands.hpp"
#include "base/runending.hpp"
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

// The run's fits of a deck with terms (see vortlinfits::makefits), the
// coefficients' storage given back before the second fit as a run gives it
// back (whatever settings.keepcoefficients says), and each fit's records
// written as soon as it is made: its condition records on the
// console, then the coefficient table, the CL/CD record and the simple
// function's CD in the report. A failure stops them where it was met. The
// fits' floating-point flags stay raised, as a run's do.
vortlinfits::RunFits writefits(records::Units& units, const vortlin::DeckRecord& deck,
                               vortlinfits::FitSettings settings);

// The report's two result records, on the report unit: "  CL=" and
// "   CD=" in "(A,F9.5,A,F9.5)", then "CD from the simple function=" in
// "(A,F9.5)".
void writeliftanddrag(records::Units& units, vortlindrag::LiftAndDrag result);
void writesimpledrag(records::Units& units, float cd);

}  // namespace vortlinrun
