// vortlin-check: tells whether vortlin's report of a deck can be trusted,
// and shows the loading.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "check/checkdeck.hpp"
#include "check/checkreport.hpp"
#include "check/commandline.hpp"
#include "check/comparison.hpp"
#include "check/loadingplot.hpp"
#include "deck/processcommands.hpp"
#include "vortlin/precisefit.hpp"

namespace {

constexpr int checked = 0;
constexpr int notchecked = 1;
constexpr int badcommandline = 2;

int fail(int status, const std::string& message, bool withusage) {
  std::fprintf(stderr, "vortlin-check: %s\n", message.c_str());
  if (withusage) std::fputs(vortlincheck::usage().c_str(), stderr);
  return status;
}

bool writefile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
  out.close();
  return static_cast<bool>(out);
}

// OpenBLAS threads beside the report's fit, which takes every core with
// OpenMP: a quarter of the cores, unless the user has chosen.
void sharecores() {
  if (std::getenv("OPENBLAS_NUM_THREADS") != nullptr) return;
  const unsigned cores = std::thread::hardware_concurrency();
  vortlinprecise::setlapackthreads(static_cast<int>(std::max(1u, cores / 4)));
}

}  // namespace

int main(int argc, char** argv) {
  sharecores();
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const vortlincheck::ParsedOptions parsed = vortlincheck::parsecommandline(args);
  if (parsed.options.help) {
    std::fputs(vortlincheck::usage().c_str(), stdout);
    return checked;
  }
  if (!parsed.error.empty()) return fail(badcommandline, parsed.error, true);
  const vortlincheck::Options& options = parsed.options;

  const vortlincheck::DeckCheck check = vortlincheck::checkdeck(options.deck, options.tolerance);
  if (!check.problem.empty()) return fail(notchecked, check.problem, true);
  const vortlin::DeckRecord& deck = check.deck;
  const vortlincheck::Comparison& comparison = check.comparison;
  const std::string results = options.json
                                  ? vortlincheck::resultjson(options.deck, deck, comparison)
                                  : vortlincheck::resulttable(options.deck, deck, comparison);
  std::fputs(results.c_str(), stdout);
  if (!options.svg.empty() && !writefile(options.svg, vortlincheck::loadingsvg(deck, comparison))) {
    return fail(notchecked, "cannot write " + options.svg, false);
  }
  if (!options.distributions.empty() &&
      !writefile(options.distributions,
                 vortlincheck::distributionscsv(comparison.distributions))) {
    return fail(notchecked, "cannot write " + options.distributions, false);
  }
  return checked;
}
