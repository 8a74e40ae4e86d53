// The opening dialogue and the report header, run end to end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>

#include "runvortlin.hpp"
#include "setclock.hpp"

namespace {

namespace fs = std::filesystem;
using vortlintest::crlflines;

using vortlintest::runvortlin;
using vortlintest::ScratchDir;

// One station, two terms: a deck that always runs to the end.
constexpr std::string_view smalldeck = "TITLE t\nSPAN 10.0\nSREF 20.0\nLOADING\n0.0 2.0\n";

// The second and third console records. The first holds the date and the fourth the credit, so
// neither can be a plain constant.
const std::vector<std::string> greeting{" vortlin - A program to compute lift and induced drag.",
                                        " Version 0.9 (28 January 2009)"};

// The console records up to and including "Reading from ...", without the
// greeting's four records.
std::vector<std::string> dialogue(const vortlintest::RunResult& run) {
  // With four records or fewer the result is empty. Without a "Reading from" record it runs to the
  // end of the console, so a failed dialogue is shown whole in the comparison.
  auto lines = crlflines(run.console);
  std::vector<std::string> result;
  for (std::size_t i = 4; i < lines.size(); ++i) {
    result.push_back(lines[i]);
    // Stopping here keeps the records of the computation, such as the condition numbers, out of
    // the dialogue cases.
    if (lines[i].starts_with(" Reading from ")) break;
  }
  return result;
}

// The machine's clock, and a clock set by faketime on a day, hour and
// minute of one digit and on a day of two.
class DialogueClock : public testing::TestWithParam<const char*> {};

// The parameter is the shell text placed before the program's name. It is empty for the machine's
// own clock, and only the cases that use faketime are skipped where the clock cannot be set.
TEST_P(DialogueClock, GreetingAndHeaderShareOneDateAndTimeText) {
  const bool setclock = *GetParam() != '\0';
  if (setclock && !vortlintest::clockcanbeset) {
    GTEST_SKIP() << "faketime hangs in a sanitized build";
  }
  ScratchDir dir;
  dir.write("wing.ccl", smalldeck);
  const vortlintest::RunResult run = runvortlin(dir.path(), "wing.ccl\n", GetParam());
  const auto console = crlflines(run.console);
  ASSERT_GE(console.size(), 5u);
  // Three characters hold the day, blank-padded: "07:05  4Jan2027" is 5 + 3 + 3 + 4 = 15
  // characters. The outer group captures the text without its prefix, to be looked for in the
  // report.
  const std::regex datetime(
      R"( It is now (\d\d:\d\d[ 0-9]{3}(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)\d{4}))");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(console[0], match, datetime)) << console[0];
  EXPECT_EQ(console[1], greeting[0]);
  EXPECT_EQ(console[2], greeting[1]);
  EXPECT_EQ(console[3].size(), 58u);  // the credit: a blank and a 57-character item
  EXPECT_EQ(console[3].substr(0, 2), "  ");
  const auto report = crlflines(run.report);
  ASSERT_GE(report.size(), 5u);
  EXPECT_EQ(report[0], " INDUCED DRAG FROM SPAN LOADING");
  EXPECT_EQ(report[1], "    Program version 0.9 (28 January 2009)");
  EXPECT_EQ(report[2], "    Input file: wing.ccl");
  // The report must repeat the captured text exactly. A clock read a second time for the header
  // could differ if the minute turned in between.
  EXPECT_EQ(report[3], "    Computed on " + match[1].str());
  EXPECT_EQ(report[4], "  ");
}

// The set clocks give a day of one digit and a day of two. The real clock alone would show just
// one of these on a given date.
INSTANTIATE_TEST_SUITE_P(
    Clock, DialogueClock,
    testing::Values("", "ASAN_OPTIONS=verify_asan_link_order=0 faketime '2027-01-04 07:05:00'",
                    "ASAN_OPTIONS=verify_asan_link_order=0 faketime '2026-12-30 21:18:00'"),
    [](const testing::TestParamInfo<const char*>& info) {
      // Test names may hold only letters, digits and underscores, so the shell text cannot serve
      // as one. The names go by position and must follow the order of the values above.
      return std::string(info.index == 0 ? "machine" : info.index == 1 ? "day4" : "day30");
    });

// The last expected record must be the "Reading from" one, since the test takes the deck's name
// for the report check from it.
struct DialogueCase {
  const char* what;
  std::vector<std::string> files;  // deck files present in the directory
  std::string input;
  std::vector<std::string> expected;  // console records after the greeting
};

void PrintTo(const DialogueCase& c, std::ostream* os) { *os << c.what; }

class DialogueRun : public testing::TestWithParam<DialogueCase> {};

// Each deck present has the same content, so only the name shown on the console and in the report
// tells which file was opened.
TEST_P(DialogueRun, OpensTheRightDeck) {
  const DialogueCase& c = GetParam();
  ScratchDir dir;
  for (const auto& name : c.files) dir.write(name, smalldeck);
  const vortlintest::RunResult run = runvortlin(dir.path(), c.input);
  EXPECT_EQ(dialogue(run), c.expected) << c.what;
  EXPECT_EQ(run.status, 0) << c.what;
  // Cutting off the prefix leaves the name as the console shows it. The report header must show
  // the same text, also when it was cut to 80 characters.
  const std::string shown = c.expected.back().substr(std::string(" Reading from ").size());
  EXPECT_EQ(crlflines(run.report).at(2), "    Input file: " + shown) << c.what;
}

const std::string prompt = " Enter the name of the input file:";
const std::string retry = " Unable to open this file. Try again.";
// With .ccl this name has 81 characters. The file is opened under its full name, but the record
// shows 80, so the last letter is missing and the name ends in ".cc".
const std::string name77(77, 'n');
const std::string name80(80, 'm');

// A name is tried as typed first and with .ccl second, and a retry is printed only when both fail.
// In the case with three names, "nosuch" and "also missing" cost one retry and one new prompt
// each, then "wing" opens wing.ccl. The blank inside "also missing" does not split it into two
// answers.
INSTANTIATE_TEST_SUITE_P(
    Names, DialogueRun,
    testing::Values(DialogueCase{"the name with .ccl appended",
                                 {"wing.ccl"},
                                 "wing\n",
                                 {prompt, " Reading from wing.ccl"}},
                    DialogueCase{"the name as typed wins",
                                 {"wing", "wing.ccl"},
                                 "wing\n",
                                 {prompt, " Reading from wing"}},
                    DialogueCase{"trailing blanks are ignored",
                                 {"wing.ccl"},
                                 "wing.ccl   \n",
                                 {prompt, " Reading from wing.ccl"}},
                    DialogueCase{"a name ending in .ccl gets a second .ccl",
                                 {"wing.ccl.ccl"},
                                 "wing.ccl\n",
                                 {prompt, " Reading from wing.ccl.ccl"}},
                    DialogueCase{"one retry per failed name",
                                 {"wing.ccl"},
                                 "nosuch\nalso missing\nwing\n",
                                 {prompt, retry, prompt, retry, prompt, " Reading from wing.ccl"}},
                    DialogueCase{"only the first 80 characters are the name",
                                 {name80},
                                 name80 + "tail\n",
                                 {prompt, " Reading from " + name80}},
                    DialogueCase{"a long name found with .ccl is shown cut to 80",
                                 {name77 + ".ccl"},
                                 name77 + "\n",
                                 {prompt, " Reading from " + name77 + ".cc"}},
                    DialogueCase{"CR LF after the name",
                                 {"wing.ccl"},
                                 "wing.ccl\r\n",
                                 {prompt, " Reading from wing.ccl"}}));

// Both decks and decks.ccl are directories, so each of the two tries for the first name meets one.
// They must yield a single retry, after which the dialogue goes on as usual.
TEST(Dialogue, ADirectoryIsAFailedAttempt) {
  ScratchDir dir;
  fs::create_directory(dir.path() / "decks");
  fs::create_directory(dir.path() / "decks.ccl");
  dir.write("wing.ccl", smalldeck);
  const vortlintest::RunResult run = runvortlin(dir.path(), "decks\nwing\n");
  const std::vector<std::string> expected{prompt, retry, prompt, " Reading from wing.ccl"};
  EXPECT_EQ(dialogue(run), expected);
  EXPECT_EQ(run.status, 0);
}

// The superuser reads any file through two capabilities; its run of the
// program is made without them, so that the permission binds it as it binds
// anyone else: the command's prefix, none when no such run can be made here.
std::optional<std::string> withoutreadingrights() {
  // An empty string means that no prefix is needed, while an empty optional means that the test
  // cannot be made. The caller has to keep the two apart.
  if (::geteuid() != 0) return std::string();
  // A program started by the superuser gets its capabilities anew, limited by the bounding set, so
  // the two must be taken out of that set to stay away from vortlin.
  const std::string prefix = "setpriv --bounding-set=-dac_override,-dac_read_search";
  // Tried first on a harmless command, because setpriv may be absent or not permitted here. A
  // failure would otherwise look like a fault of the program.
  if (std::system((prefix + " true >/dev/null 2>&1").c_str()) != 0) return std::nullopt;
  return prefix;
}

TEST(Dialogue, AFileWithoutReadPermissionIsAFailedAttempt) {
  const std::optional<std::string> prefix = withoutreadingrights();
  if (!prefix) GTEST_SKIP() << "the superuser cannot give up its reading rights here";
  ScratchDir dir;
  dir.write("locked.ccl", smalldeck);
  // The permissions are taken away only after the deck has been written. The file still exists, so
  // the failure comes from reading it and not from finding it.
  fs::permissions(dir.path() / "locked.ccl", fs::perms::none);
  dir.write("wing.ccl", smalldeck);
  const vortlintest::RunResult run = runvortlin(dir.path(), "locked\nwing\n", *prefix);
  const std::vector<std::string> expected{prompt, retry, prompt, " Reading from wing.ccl"};
  EXPECT_EQ(dialogue(run), expected);
}

// A line of blanks counts as empty once its trailing blanks are dropped. It is an answer that ends
// the program, not a failed attempt.
TEST(Dialogue, AnEmptyNameStopsAtOnceWithoutAReport) {
  for (const std::string input : {"\n", "     \n"}) {
    ScratchDir dir;
    const vortlintest::RunResult run = runvortlin(dir.path(), input);
    const auto lines = crlflines(run.console);
    // Four greeting records and one prompt. A retry or a second prompt would add to the count.
    EXPECT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines.back(), prompt);
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(run.reportexists);
    EXPECT_EQ(run.errors, "");
  }
}

// The one name given fails, so the program prompts again and finds no more input. This ends with
// status 2, unlike the empty name, which ends with 0.
TEST(Dialogue, EndOfConsoleInputIsAnErrorTerminationThatLeavesTheReportAlone) {
  ScratchDir dir;
  dir.write("vortlin.out", "an earlier report\r\n");
  const vortlintest::RunResult run = runvortlin(dir.path(), "nosuch\n");
  EXPECT_EQ(run.status, 2);
  // The 43 characters are the two messages with their line feeds. What follows the backtrace
  // heading is not compared, as it can differ between builds.
  EXPECT_EQ(run.errors.substr(0, 43), "End of file\n\nError termination. Backtrace:\n");
  EXPECT_EQ(run.report, "an earlier report\r\n");
  const std::vector<std::string> expected{prompt, retry, prompt};
  // The second prompt is the last record: it was printed before the read that met the end of the
  // input.
  EXPECT_EQ(dialogue(run), expected);
}

// A directory under the report's name makes the open fail after the deck has been found. The order
// of the last two records shows this, and the status is still 0.
TEST(Dialogue, AReportThatCannotBeOpenedEndsInTheNormalStop) {
  ScratchDir dir;
  dir.write("wing.ccl", smalldeck);
  fs::create_directory(dir.path() / "vortlin.out");  // not a file that can be replaced
  const vortlintest::RunResult run = runvortlin(dir.path(), "wing\n");
  const auto lines = crlflines(run.console);
  EXPECT_EQ(lines.back(), " Unable to open output file");
  EXPECT_EQ(lines.at(lines.size() - 2), " Reading from wing.ccl");
  EXPECT_EQ(run.status, 0);
}

// The deck is reached once by the report's own name and once through link.ccl, a symbolic link to
// it. Comparing names would catch only the first, so the second case needs the files themselves to
// be recognised as one.
TEST(Dialogue, ADeckNamedLikeTheReportSurvives) {
  ScratchDir dir;
  dir.write("vortlin.out", smalldeck);
  fs::create_symlink(dir.path() / "vortlin.out", dir.path() / "link.ccl");
  // Both runs share the directory, so the second also depends on the first having left the deck
  // whole.
  for (const std::string input : {"vortlin.out\n", "link\n"}) {
    const vortlintest::RunResult run = runvortlin(dir.path(), input);
    EXPECT_EQ(crlflines(run.console).back(), " Unable to open output file") << input;
    EXPECT_EQ(run.status, 0);
    // The report's path is the deck here, so run.report holds the deck's bytes, which must be
    // unchanged.
    EXPECT_EQ(run.report, smalldeck) << "the deck was destroyed";
  }
}

}  // namespace
