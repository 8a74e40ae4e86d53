// The report's column is the report: vortlin itself, run on the same deck,
// prints the same CL and CD digits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "check/comparison.hpp"
#include "deckfixtures.hpp"
#include "scratchdir.hpp"

namespace vortlincheck {
namespace {

// Takes the text from the CL label up to, but not including, the next CRLF. A report with no such
// label gives an empty string, so the comparison fails with a readable message; with no CRLF after
// it, substr runs to the end of the report.
std::string resultrecord(const std::string& report) {
  const auto start = report.find("  CL=");
  if (start == std::string::npos) return {};
  return report.substr(start, report.find("\r\n", start) - start);
}

struct ReportCase {
  const char* name;
  // A function, not a record, so each deck is built inside its own test.
  vortlin::DeckRecord (*deck)();
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

vortlin::DeckRecord rollingdeck() {
  // An antisymmetric roll loading on an elliptic one, at 30 even stations.
  vortlin::DeckRecord deck = testing::emptydeck(10.0f, 14.0f);
  for (int i = 0; i < 30; ++i) {
    // Midpoints of 30 equal strips: eta runs from -29/30 to 29/30, so no station falls on a tip,
    // where the root is zero.
    const double eta = -1.0 + (2.0 * i + 1.0) / 30.0;
    testing::addpoint(deck, 5.0 * eta, std::sqrt(1.0 - eta * eta) * (1.0 + 0.3 * eta));
  }
  deck.symloading = 0;
  deck.nterms = 60;
  return deck;
}

class SameReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(SameReport, AsVortlinWritesIt) {
  const vortlintest::ScratchDir scratch;
  const std::string dir = scratch.slash();
  const vortlin::DeckRecord deck = GetParam().deck();
  testing::writefile(dir + "wing.ccl", testing::decktext(deck, GetParam().name));
  // The cd lets the bare deck name on standard input resolve and puts vortlin.out in the scratch
  // directory.
  const std::string command =
      "cd '" + dir + "' && echo wing.ccl | '" VORTLIN_PROGRAM "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Binary mode keeps the CRLF that resultrecord searches for.
  std::ifstream in(dir + "vortlin.out", std::ios::binary);
  std::stringstream report;
  report << in.rdbuf();

  // Nine significant digits give the floats back: vortlin reads this record.
  const SingleFit fit = singlefit(deck);
  // Each figure is right-aligned in nine columns: 0.78540 has seven characters and gets two spaces
  // before it.
  EXPECT_EQ(resultrecord(report.str()),
            "  CL=" + std::string(9 - reportdigits(fit.cl).size(), ' ') + reportdigits(fit.cl) +
                "   CD=" + std::string(9 - reportdigits(fit.cd).size(), ' ') +
                reportdigits(fit.cd));
  std::system(("rm -rf '" + dir + "'").c_str());
}

INSTANTIATE_TEST_SUITE_P(Decks, SameReport,
                         ::testing::Values(ReportCase{"elliptic",
                                                      [] { return testing::ellipticdeck(); }},
                                           ReportCase{"kinked", testing::kinkeddeck},
                                           ReportCase{"rolling", rollingdeck}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vortlincheck
