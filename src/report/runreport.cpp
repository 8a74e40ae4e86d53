/*
 * Ties the fits to the records they produce, and builds a complete report either on connected
 * units or as text in memory. The fitting code calls back into FitRecords after its steps, which
 * sends condition numbers to the console unit and results to the report unit. The in-memory form
 * runs the same writers on a private units table whose outputs are strings.
 */
#include "report/runreport.hpp"

#include <cstdint>
#include <span>
#include <vector>

#include "base/floatingflags.hpp"
#include "report/inputsummary.hpp"
#include "report/programprocedures.hpp"

namespace programprocedures {

namespace {

void writeconditions(records::Units& units, std::span<const float> conditions) {
  for (const float cond : conditions) {
    units.write(records::consoleoutput,
                records::FreeRecord().text("Condition number=").real(cond).str());
  }
}

// Each fit's records, written as soon as the fit is made.
class FitRecords : public vortlinfits::FitSteps {
public:
  // Keeps a reference to the units table, which must outlive this object.
  FitRecords(records::Units& units, std::int32_t symloading)
      : units_(units), symloading_(symloading) {}
  void mainfitmade(const vortlinfits::RunFits& fits) override {
    writeconditions(units_, fits.conditions);
    // The coefficients have to be written in this callback, since writefits asks for them not to
    // be kept.
    printcoefficients(units_, records::reportunit, symloading_, fits.coeff);
  }
  void liftanddragmade(const vortlinfits::RunFits& fits) override {
    writeliftanddrag(units_, fits.result);
  }
  void simplefitmade(const vortlinfits::RunFits& fits) override {
    writeconditions(units_, fits.simpleconditions);
    writesimpledrag(units_, fits.simplecd);
  }

private:
  records::Units& units_;
  std::int32_t symloading_;
};

}  // namespace

vortlinfits::RunFits writefits(records::Units& units, const vortlin::DeckRecord& deck,
                               vortlinfits::FitSettings settings) {
  // settings is a copy, so the caller's own value is unchanged.
  settings.keepcoefficients = false;
  FitRecords records(units, deck.symloading);
  vortlinfits::RunFits fits = vortlinfits::makefits(deck, settings, records);
  vortlindrag::floatingflags::raise(fits.flags);
  return fits;
}

// The record is 29 characters long: labels of 5 and 6 and two fields of 9.
void writeliftanddrag(records::Units& units, vortlindrag::LiftAndDrag result) {
  std::string record;
  records::editA(record, "  CL=");
  records::editF(record, result.cl, 9, 5);
  records::editA(record, "   CD=");
  records::editF(record, result.cd, 9, 5);
  units.write(records::reportunit, record);
}

void writesimpledrag(records::Units& units, float cd) {
  std::string record;
  records::editA(record, "CD from the simple function=");
  records::editF(record, cd, 9, 5);
  units.write(records::reportunit, record);
}

vortlinfits::RunFits writereport(records::Units& units, const vortlin::DeckRecord& deck,
                                 const std::string& deckname, const std::string& datetime,
                                 const vortlinfits::FitSettings& settings) {
  writeheader(units, records::reportunit, deckname, datetime);
  writeinputsummary(units, records::reportunit, deck);
  // Header and summary are already written by now; the returned value is a default RunFits, with
  // no fit made.
  if (deck.nterms < 1) return {};
  return writefits(units, deck, settings);
}

ReportText reporttext(const vortlin::DeckRecord& deck, const std::string& deckname,
                      std::optional<ReportTime> when, const vortlinfits::FitSettings& settings) {
  const std::string datetime =
      when ? datetimestr(when->year, when->month, when->day, when->hour, when->minute)
           : getdatetimestr();
  // Both strings are declared before units because the sinks point into them, so they are
  // destroyed after it.
  ReportText report;
  std::string console;  // the fits' condition records, not the report's
  records::Units units;
  units.connect(records::reportunit, records::Sink::memory(report.text));
  // A default Units writes its console to standard output; this connection keeps the condition
  // records out of the calling process's output.
  units.connect(records::consoleoutput, records::Sink::memory(console));
  report.failure = writereport(units, deck, deckname, datetime, settings).failure;
  // Header and summary are in the text before a fit can fail, so a partial report is discarded
  // here.
  if (report.failure) report.text.clear();
  return report;
}

}  // namespace programprocedures
