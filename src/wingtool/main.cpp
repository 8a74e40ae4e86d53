// vortlin-wing: the loading of a straight wing from its wing file, by
// Prandtl's lifting-line equation, and a vortlin deck of it.
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check/checkdeck.hpp"
#include "vortlin/deck.hpp"
#include "vortlin/wing.hpp"
#include "wingtool/commandline.hpp"
#include "wingtool/planformplot.hpp"
#include "wingtool/results.hpp"
#include "wingtool/wingfile.hpp"

namespace {

constexpr int solved = 0;
constexpr int notsolved = 1;
constexpr int badcommandline = 2;

int fail(int status, const std::string& message, bool withusage) {
  std::fprintf(stderr, "vortlin-wing: %s\n", message.c_str());
  if (withusage) std::fputs(vortlinwingtool::usage().c_str(), stderr);
  return status;
}

// Writes content into the file at path; false, with "PATH: reason" on
// standard error, when it cannot.
bool writefile(const std::string& path, const std::string& content) {
  const std::string problem = vortlincheck::writefile(path, content);
  if (!problem.empty()) fail(notsolved, problem, false);
  return problem.empty();
}

// The deck of the first angle's loading into path, read back as vortlin
// reads it and summarised; false when it cannot be written or read.
bool writedeck(const std::string& path, const vortlinwing::WingSystem& system,
               vortlinwingtool::WingResults& results) {
  vortlinwing::DeckChoice choice;
  choice.title = results.file.title;
  const vortlin::DeckRecord deck = vortlinwing::deckof(system, results.solutions.front(), choice);
  if (!writefile(path, vortlin::decktext(deck))) return false;
  vortlin::DeckRecord read;
  if (const std::string problem = vortlincheck::readdeckfile(path, read); !problem.empty()) {
    fail(notsolved, problem, false);
    return false;
  }
  results.deck = vortlinwingtool::summariseddeck(path, read);
  return true;
}

// The wing's lift slope, zero-lift angle, the solution at each angle and
// where it stalls.
void solvewing(const vortlinwing::WingSystem& system, std::span<const double> alphas,
               vortlinwingtool::WingResults& results) {
  results.points = system.points();
  results.converged = system.converged();
  results.clalpha = system.clalpha();
  results.alphazerolift = system.alphazerolift();
  for (double alpha : alphas) {
    results.solutions.push_back(system.solve(alpha, results.file.deflections));
  }
  if (results.file.clmax) results.stall = system.stall(*results.file.clmax);
}

// The deck, the table (or the JSON, or the CSV) on standard output and the
// files asked for: the exit status.
int writeresults(const vortlinwingtool::Options& options, const vortlinwing::WingSystem& system,
                 vortlinwingtool::WingResults& results) {
  int status = solved;
  if (!options.deck.empty() && !writedeck(options.deck, system, results)) status = notsolved;
  if (options.json) {
    std::fputs(vortlinwingtool::resultjson(results).c_str(), stdout);
  } else if (options.csv == "-") {
    std::fputs(vortlinwingtool::resultcsv(results).c_str(), stdout);
  } else {
    std::fputs(vortlinwingtool::resulttable(results).c_str(), stdout);
  }
  if (!options.csv.empty() && options.csv != "-" &&
      !writefile(options.csv, vortlinwingtool::resultcsv(results))) {
    status = notsolved;
  }
  if (!options.svg.empty() &&
      !writefile(options.svg, vortlinwingtool::wingsvg(results, system))) {
    status = notsolved;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const vortlinwingtool::ParsedOptions parsed = vortlinwingtool::parsecommandline(args);
  if (parsed.options.help) {
    std::fputs(vortlinwingtool::usage().c_str(), stdout);
    return solved;
  }
  if (parsed.options.version) {
    std::fputs(vortlinwingtool::versiontext().c_str(), stdout);
    return solved;
  }
  if (!parsed.error.empty()) return fail(badcommandline, parsed.error, true);
  const vortlinwingtool::Options& options = parsed.options;

  const vortlinwingtool::WingRead read = vortlinwingtool::readwingfile(options.wing);
  if (!read.error.empty()) return fail(notsolved, read.error, false);
  const std::vector<double>& alphas = options.alphas.empty() ? read.file.alphas : options.alphas;
  if (alphas.empty()) {
    return fail(notsolved, read.name + ": no angle of attack: give alpha in the file or --alpha",
                false);
  }
  vortlinwingtool::WingResults results;
  results.name = read.name;
  results.file = read.file;
  const vortlinwing::WingSystem system(read.file.wing);
  solvewing(system, alphas, results);
  if (!std::isfinite(results.clalpha)) {
    return fail(notsolved,
                read.name + ": no solution: the equation did not settle at up to " +
                    std::to_string(results.points) + " collocation points",
                false);
  }
  return writeresults(options, system, results);
}
