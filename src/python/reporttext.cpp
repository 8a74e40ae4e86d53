/*
 * Has the report's writers fill a string in memory: header, input summary and, for a deck with
 * terms, the fits. The units must be connected before the first writer runs.
 */
#include "python/reporttext.hpp"

#include "base/runending.hpp"
#include "driver/mainsequence.hpp"
#include "records/records.hpp"
#include "report/inputsummary.hpp"
#include "report/programprocedures.hpp"

namespace vortlinpython {

std::string reporttext(const vortlin::DeckRecord& deck, const std::string& deckname,
                       const std::string& datetime, const vortlinfits::FitSettings& settings,
                       Problem& problem) {
  // Cleared first, so a problem left from an earlier call cannot pass for one of this call.
  problem = {};
  std::string report;
  std::string console;  // the run's condition records, not the report's
  records::Units units;
  units.connect(records::reportunit, records::Sink::memory(report));
  units.connect(records::consoleoutput, records::Sink::memory(console));
  programprocedures::writeheader(units, records::reportunit, deckname, datetime);
  programprocedures::writeinputsummary(units, records::reportunit, deck);
  if (deck.nterms >= 1) {
    const vortlinfits::RunFits fits = vortlinrun::writefits(units, deck, settings);
    if (fits.failure) {
      problem = stopproblem(base::arrayfailurestop(*fits.failure));
      // Drops the header and summary already written, so no partial report is returned.
      return {};
    }
  }
  return report;
}

}  // namespace vortlinpython
