// The whole report in one call against the reference reports, which were
// computed independently of this program: the same bytes the run leaves in
// vortlin.out, the header's date and time given or masked as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "deck/processcommands.hpp"
#include "records/records.hpp"
#include "report/runreport.hpp"

namespace programprocedures {
namespace {

namespace fs = std::filesystem;

const fs::path goldendir = fs::path(VORTLIN_FIXTURES) / "golden";

// The golden reports mask the header's date-and-time text.
constexpr std::string_view masked = "<date>";

std::string readfile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

vortlin::DeckRecord readgolden(const std::string& name) {
  records::Units units;
  vortlin::DeckRecord deck;
  EXPECT_EQ(units.openread(records::deckunit, (goldendir / name / (name + ".ccl")).string()), 0);
  EXPECT_EQ(vortlin::readdeck(units, records::deckunit, deck, nullptr), vortlin::DeckOutcome::read);
  return deck;
}

std::vector<std::string> goldennames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(goldendir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class GoldenReport : public testing::TestWithParam<std::string> {};

TEST_P(GoldenReport, WritesTheReferenceReport) {
  const std::string& name = GetParam();
  const vortlin::DeckRecord deck = readgolden(name);
  std::string report, console;
  records::Units units;
  units.connect(records::reportunit, records::Sink::memory(report));
  units.connect(records::consoleoutput, records::Sink::memory(console));
  const vortlinfits::RunFits fits =
      writereport(units, deck, name + ".ccl", std::string(masked), {});
  EXPECT_FALSE(fits.failure);
  EXPECT_EQ(report, readfile(goldendir / name / "vortlin.out"));
}

// In memory and dated: the reference with the date's 15 characters unmasked.
TEST_P(GoldenReport, GivesTheReferenceTextDated) {
  const std::string& name = GetParam();
  std::string expected = readfile(goldendir / name / "vortlin.out");
  expected.replace(expected.find(masked), masked.size(), "09:07  3Feb2031");
  const ReportText made =
      reporttext(readgolden(name), name + ".ccl", ReportTime{2031, 2, 3, 9, 7}, {});
  EXPECT_FALSE(made.failure);
  EXPECT_EQ(made.text, expected);
}

INSTANTIATE_TEST_SUITE_P(Decks, GoldenReport, testing::ValuesIn(goldennames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

// A deck without terms: the header and the summary, as the program leaves
// them, and nothing after.
TEST(Report, WithoutTermsHoldsTheHeaderAndTheSummaryAlone) {
  std::string expected = readfile(goldendir / "single_point" / "vortlin.out");
  expected.erase(expected.find(" Fourier Coefficients"));
  expected.replace(expected.find(masked), masked.size(), "00:00 28Jan2009");
  vortlin::DeckRecord deck = readgolden("single_point");
  deck.nterms = 0;
  const ReportText made = reporttext(deck, "single_point.ccl", ReportTime{2009, 1, 28, 0, 0}, {});
  EXPECT_FALSE(made.failure);
  EXPECT_EQ(made.text, expected);
}

}  // namespace
}  // namespace programprocedures
