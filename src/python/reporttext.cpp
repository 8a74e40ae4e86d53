#include "python/reporttext.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "deck/processcommands.hpp"
#include "driver/mainsequence.hpp"
#include "records/records.hpp"
#include "report/programprocedures.hpp"

namespace vortlinpython {

namespace {

// A file of its own in the temporary folder, removed with this object. The
// record layer writes to files, so the report is written to one and read back.
class ScratchFile {
public:
  ScratchFile() {
    std::error_code failed;
    std::string pattern =
        (std::filesystem::temp_directory_path(failed) / "vortlin-report-XXXXXX").string();
    if (failed) return;
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return;
    ::close(fd);
    path_ = pattern;
  }
  ~ScratchFile() {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::string& path() const { return path_; }
  std::string contents() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

private:
  std::string path_;
};

// The main sequence's report records after the summary, from the same fits.
bool writeresults(records::Units& units, const vortlin::DeckRecord& deck,
                  const FitSettings& settings) {
  const ReportFit fit = reportfit(deck, settings);
  if (fit.arraysmissing) return false;
  programprocedures::printcoefficients(units, records::reportunit, deck.symloading, fit.coeff);
  vortlinrun::writeliftanddrag(units, {fit.cl, fit.cd});
  vortlinrun::writesimpledrag(units, fit.simplecd);
  return true;
}

}  // namespace

std::string reporttext(const vortlin::DeckRecord& deck, const std::string& deckname,
                       const std::string& datetime, const FitSettings& settings, Problem& problem) {
  problem = {};
  ScratchFile file;
  records::Units units;
  if (file.path().empty() || units.openreplace(records::reportunit, file.path()) != 0) {
    problem = {ProblemKind::nomemory, "no temporary file for the report could be made"};
    return {};
  }
  std::string shown = deckname;
  if (shown.size() > programprocedures::decknamelength)
    shown.resize(programprocedures::decknamelength);
  programprocedures::writeheader(units, records::reportunit, shown, datetime);
  vortlin::writeinputsummary(units, records::reportunit, deck);
  const bool written = deck.nterms < 1 || writeresults(units, deck, settings);
  units.close(records::reportunit);
  if (!written) {
    problem = stopproblem(base::Stop::outofmemory);
    return {};
  }
  return file.contents();
}

}  // namespace vortlinpython
