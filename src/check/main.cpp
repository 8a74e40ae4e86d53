// vortlin-check: tells whether vortlin's report of a deck can be trusted,
// and shows the loading.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "check/checkdeck.hpp"
#include "check/checkreport.hpp"
#include "check/commandline.hpp"
#include "check/comparison.hpp"
#include "check/loadingplot.hpp"
#include "deck/processcommands.hpp"

namespace {

// Exit statuses. A run starts at checked and no later deck sets it back, so one unreadable deck or
// unwritable file among several decides the status of the whole run.
constexpr int checked = 0;
constexpr int notchecked = 1;
constexpr int badcommandline = 2;

// Hands the status back so that main can print and return in one expression; report ignores the
// value and answers false instead.
int fail(int status, const std::string& message, bool withusage) {
  std::fprintf(stderr, "vortlin-check: %s\n", message.c_str());
  if (withusage) std::fputs(vortlincheck::usage().c_str(), stderr);
  return status;
}

// Writes content into the file at path; false, with "PATH: reason" on
// standard error, when it cannot.
bool writefile(const std::string& path, const std::string& content) {
  const std::string problem = vortlincheck::writefile(path, content);
  if (!problem.empty()) fail(notchecked, problem, false);
  return problem.empty();
}

// The results of one deck on standard output, and its drawing and
// distributions; false when a file cannot be written.
bool report(const vortlincheck::Options& options, const vortlincheck::DeckCheck& check) {
  const vortlincheck::Comparison& c = check.comparison;
  // Several decks in JSON: one object a line.
  const std::string results =
      options.json
          ? vortlincheck::resultjson(check.deckname, check.deck, c, options.decks.size() > 1)
          : vortlincheck::resulttable(check.deckname, check.deck, c);
  std::fputs(results.c_str(), stdout);
  if (!options.svg.empty() && !writefile(options.svg, vortlincheck::loadingsvg(check.deck, c))) {
    return false;
  }
  return options.distributions.empty() ||
         writefile(options.distributions, vortlincheck::distributionscsv(c.distributions));
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const vortlincheck::ParsedOptions parsed = vortlincheck::parsecommandline(args);
  if (parsed.options.help) {
    std::fputs(vortlincheck::usage().c_str(), stdout);
    return checked;
  }
  if (parsed.options.version) {
    std::fputs(vortlincheck::versiontext().c_str(), stdout);
    return checked;
  }
  if (!parsed.error.empty()) return fail(badcommandline, parsed.error, true);
  const vortlincheck::Options& options = parsed.options;

  int status = checked;
  std::string summary = vortlincheck::summaryheader();
  bool reported = false;
  const vortlincheck::Spanwise spanwise = options.json || !options.distributions.empty()
                                              ? vortlincheck::Spanwise::included
                                              : vortlincheck::Spanwise::left;
  // Several decks may share stations, and so the report's factorised system.
  const vortlincheck::Systems systems = options.decks.size() > 1 ? vortlincheck::Systems::shared
                                                                 : vortlincheck::Systems::fresh;
  for (const std::string& deckname : options.decks) {
    const vortlincheck::DeckCheck check =
        vortlincheck::checkdeck(deckname, options.tolerance, spanwise, systems);
    summary += vortlincheck::summaryrow(check);
    if (!check.problem.empty()) {
      fail(notchecked, check.problem, false);
      status = notchecked;
      continue;
    }
    if (reported && !options.json) std::fputs("\n", stdout);  // a blank line between tables
    if (!report(options, check)) status = notchecked;
    reported = true;
  }
  if (!options.csv.empty() && !writefile(options.csv, summary)) return notchecked;
  return status;
}
