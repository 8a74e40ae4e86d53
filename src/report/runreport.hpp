// The report of a run on a deck: the run's fits with the records each one
// writes, and the whole report of a deck in one call, made by the same
// writers a run calls one by one. vortlin's main sequence writes the header
// when the report opens, the input summary once the deck is read and the
// fits then; the Python package writes all three at once for a deck it
// holds.
#pragma once

#include <optional>
#include <string>

#include "fits/runfits.hpp"
#include "records/records.hpp"
#include "vortlin/arrayfailure.hpp"
#include "vortlin/deck.hpp"
#include "vortlin/vortlindrag.hpp"

namespace programprocedures {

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

// Everything a run on the deck writes in its report, on the report unit:
// the header (deckname and the date-and-time text datetime), the input
// summary, and for a deck with terms the fits with their records. A deck
// without terms leaves what the program leaves then: header and summary.
// The fits' condition records go to the console unit.
vortlinfits::RunFits writereport(records::Units& units, const vortlin::DeckRecord& deck,
                                 const std::string& deckname, const std::string& datetime,
                                 const vortlinfits::FitSettings& settings);

// A date and time as the report's header shows it, to the minute; month is
// 1 to 12.
struct ReportTime {
  int year = 0;
  int month = 1;
  int day = 0;
  int hour = 0;
  int minute = 0;
};

struct ReportText {
  std::string text;  // the bytes of vortlin.out; empty after a failure
  std::optional<vortlindrag::ArrayFailure> failure;  // the first array not had
};

// The report of the deck in memory (writereport), dated when, or at the
// clock's local time now as the dialogue dates a run; the console's records
// are set aside.
ReportText reporttext(const vortlin::DeckRecord& deck, const std::string& deckname,
                      std::optional<ReportTime> when, const vortlinfits::FitSettings& settings);

}  // namespace programprocedures
