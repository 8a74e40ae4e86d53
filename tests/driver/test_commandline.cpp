// The command line: a deck name given as the argument answers the dialogue's
// first question exactly as the same name typed would; help, version and a
// bad command line never start a run.
#include <gtest/gtest.h>

#include <filesystem>

#include "runvortlin.hpp"

namespace {

namespace fs = std::filesystem;
using vortlintest::crlflines;
using vortlintest::readfile;
using vortlintest::RunResult;
using vortlintest::runvortlin;
using vortlintest::ScratchDir;

const fs::path goldendir = fs::path(VORTLIN_FIXTURES) / "golden";

// One station and its load, enough for a run to reach its normal end.
constexpr std::string_view smalldeck = "TITLE t\nSPAN 10.0\nSREF 20.0\nLOADING\n0.0 2.0\n";

const std::string prompt = " Enter the name of the input file:";

// The date and the credit are masked because the two runs may fall in different minutes.
// Everything else must agree to the byte, standard error and exit status included.
void expectsamerun(const RunResult& typed, const RunResult& given, const std::string& what) {
  EXPECT_EQ(vortlintest::maskconsole(given.console), vortlintest::maskconsole(typed.console))
      << what;
  EXPECT_EQ(vortlintest::maskreport(given.report), vortlintest::maskreport(typed.report)) << what;
  EXPECT_EQ(given.reportexists, typed.reportexists) << what;
  EXPECT_EQ(given.errors, typed.errors) << what;
  EXPECT_EQ(given.status, typed.status) << what;
}

class GoldenDeckGiven : public testing::TestWithParam<std::string> {};

// The argument form against the reference bytes and against the typed form;
// standard input is empty, so a run that read it would end at "End of file".
TEST_P(GoldenDeckGiven, RunsAsTheTypedNameDoes) {
  const std::string name = GetParam();
  const fs::path expected = goldendir / name;
  // The full name opens at the first try, the bare name only once .ccl has been appended. Both
  // must end in the same reference bytes.
  for (const std::string& given : {name + ".ccl", name}) {
    ScratchDir dir;
    fs::copy_file(expected / (name + ".ccl"), dir.path() / (name + ".ccl"));
    // Both runs use one directory. The typed run's report is already held in its RunResult when
    // the second run starts, so replacing the file does not disturb the comparison.
    const RunResult typed = runvortlin(dir.path(), given + "\n");
    const RunResult argument = runvortlin(dir.path(), std::vector<std::string>{given}, "");
    expectsamerun(typed, argument, given);
    EXPECT_EQ(vortlintest::maskconsole(argument.console), readfile(expected / "console.txt"));
    EXPECT_EQ(vortlintest::maskreport(argument.report), readfile(expected / "vortlin.out"));
    // The reference file holds the status as a line of text, so the number is given a line feed
    // before comparing.
    EXPECT_EQ(std::to_string(argument.status) + "\n", readfile(expected / "status"));
  }
}

INSTANTIATE_TEST_SUITE_P(ReferenceDecks, GoldenDeckGiven,
                         testing::Values("asym_plus_minus_pairs_ok", "base_reference",
                                         "fortran_numbers", "long_line_over_132", "rect_ar6_cos20",
                                         "single_point", "sref_zero", "station_at_tip"));

// One directory content and one name, used both as typed input and as the argument.
struct GivenName {
  const char* what;
  std::vector<std::string> files;  // decks present in the directory
  std::string name;
};

// googletest finds this overload by its name and prints the description in place of the raw bytes
// of the structure.
void PrintTo(const GivenName& c, std::ostream* os) { *os << c.what; }

class NameGiven : public testing::TestWithParam<GivenName> {};

// No expected console is written down here: the typed run is the measure, and the cases mirror
// those whose records test_dialogue.cpp spells out.
TEST_P(NameGiven, GoesThroughTheSameTriesAsTyped) {
  const GivenName& c = GetParam();
  ScratchDir dir;
  for (const auto& file : c.files) dir.write(file, smalldeck);
  const RunResult typed = runvortlin(dir.path(), c.name + "\n");
  const RunResult argument = runvortlin(dir.path(), std::vector<std::string>{c.name}, "");
  expectsamerun(typed, argument, c.what);
  // Holds for the empty name and the refused report as well, since both end in a normal stop with
  // status 0.
  EXPECT_EQ(argument.status, 0) << c.what;
}

// The lengths sit at the limit of 80: 77 characters plus .ccl make 81, one too many to be shown
// whole, while 80 just fit and anything added must be ignored.
const std::string name77(77, 'n');
const std::string name80(80, 'm');

INSTANTIATE_TEST_SUITE_P(
    Names, NameGiven,
    testing::Values(
        GivenName{"the name with .ccl appended", {"wing.ccl"}, "wing"},
        GivenName{"the name as given wins", {"wing", "wing.ccl"}, "wing"},
        GivenName{"trailing blanks are ignored", {"wing.ccl"}, "wing.ccl   "},
        GivenName{"a name ending in .ccl gets a second .ccl", {"wing.ccl.ccl"}, "wing.ccl"},
        GivenName{"only the first 80 characters are the name", {name80}, name80 + "tail"},
        GivenName{"a long name found with .ccl is shown cut to 80", {name77 + ".ccl"}, name77},
        GivenName{"an empty name stops at once", {}, ""},
        GivenName{"a name of blanks stops at once", {}, "   "},
        GivenName{"the report itself is refused", {"vortlin.out"}, "vortlin.out"}));

// A typed name that fails is asked for again, but an argument has no second answer, so the run
// ends with status 2 after the first name and its .ccl form have both failed.
TEST(CommandLine, ADeckThatOpensNothingEndsTheRunWithoutPrompting) {
  ScratchDir dir;
  dir.write("wing.ccl", smalldeck);
  dir.write("vortlin.out", "an earlier report\r\n");
  // The good name on standard input must not be read.
  const RunResult run = runvortlin(dir.path(), std::vector<std::string>{"nosuch"}, "wing.ccl\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.errors, "");
  const auto console = crlflines(run.console);
  // Four greeting records, the prompt and the reason make six. A second prompt or a retry message
  // would change the count, and the assertion also guards the indexes below.
  ASSERT_EQ(console.size(), 6u);  // the greeting, one prompt, the reason
  EXPECT_EQ(console[4], prompt);
  EXPECT_EQ(console[5], " Unable to open nosuch or nosuch.ccl; nothing was computed.");
  // The earlier report must survive, so the program may not open its output before it has a deck.
  EXPECT_EQ(run.report, "an earlier report\r\n");
}

// Opening a directory must count as a failure. No decks.ccl exists either, so both tries fail and
// no report is begun.
TEST(CommandLine, ADirectoryIsNoDeck) {
  ScratchDir dir;
  fs::create_directory(dir.path() / "decks");
  const RunResult run = runvortlin(dir.path(), std::vector<std::string>{"decks"}, "");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(crlflines(run.console).back(),
            " Unable to open decks or decks.ccl; nothing was computed.");
  EXPECT_FALSE(run.reportexists);
}

// Without the "--" the leading dash would make this an unknown option, as "-x" is in the BadLine
// cases.
TEST(CommandLine, DoubleDashLetsADeckBeginWithADash) {
  ScratchDir dir;
  dir.write("-wing.ccl", smalldeck);
  const RunResult run = runvortlin(dir.path(), std::vector<std::string>{"--", "-wing"}, "");
  EXPECT_EQ(run.status, 0);
  // The third report record names the file that was opened, here with .ccl appended. Using at()
  // makes a report that is too short throw instead of being read past its end.
  EXPECT_EQ(crlflines(run.report).at(2), "    Input file: -wing.ccl");
}

// Operands that look like options: after "--" every argument is the deck,
// "--help" and "--version" too, and a lone "-" is a deck's name anywhere
// (not standard input). Each runs on its deck to the normal end.
struct DashedDeck {
  std::vector<std::string> arguments;
  std::string file;  // the deck present, and the name the run shows
};

// The arguments themselves are the clearest label for a failing case, so they are printed as they
// would be typed.
void PrintTo(const DashedDeck& c, std::ostream* os) {
  for (const auto& argument : c.arguments) *os << argument << ' ';
}

class DashedDeckName : public testing::TestWithParam<DashedDeck> {};

// Standard input is empty, so a lone "-" taken as a request to read the deck from there could not
// pass.
TEST_P(DashedDeckName, IsTheDeckThatRuns) {
  const DashedDeck& c = GetParam();
  ScratchDir dir;
  dir.write(c.file, smalldeck);
  const RunResult run = runvortlin(dir.path(), c.arguments, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  const auto console = crlflines(run.console);
  // Records 0 to 3 are the greeting, 4 is the prompt and 5 names the deck. The prompt is printed
  // even though the argument answers it.
  ASSERT_GE(console.size(), 7u) << run.console;
  EXPECT_EQ(console[5], " Reading from " + c.file);
  EXPECT_EQ(console.back(), " VortlinDrag has terminated successfully.");
  EXPECT_EQ(crlflines(run.report).at(2), "    Input file: " + c.file);
}

// Some decks are present under the exact name and others only with .ccl, so both tries are covered
// for names that begin with a dash.
INSTANTIATE_TEST_SUITE_P(
    Decks, DashedDeckName,
    testing::Values(DashedDeck{{"--", "--help"}, "--help.ccl"},
                    DashedDeck{{"--", "-h"}, "-h"},
                    DashedDeck{{"--", "--version"}, "--version.ccl"},
                    DashedDeck{{"-"}, "-.ccl"},
                    DashedDeck{{"--", "-"}, "-"}));

// A usable deck stands before the option, so the test shows that help wins even when the arguments
// could have started a run.
TEST(CommandLine, HelpGoesToStandardOutputAndStartsNoRun) {
  for (const std::string option : {"--help", "-h"}) {
    ScratchDir dir;
    dir.write("wing.ccl", smalldeck);
    const RunResult run = runvortlin(dir.path(), std::vector<std::string>{"wing", option}, "");
    EXPECT_EQ(run.status, 0) << option;
    // The usage text ends its lines in a bare LF, unlike the records of a run, which end in CR LF.
    // It is therefore searched as one string and not cut by crlflines.
    EXPECT_TRUE(run.console.starts_with("usage: vortlin [DECK]\n")) << option;
    EXPECT_NE(run.console.find("--version"), std::string::npos) << option;
    EXPECT_EQ(run.errors, "") << option;
    EXPECT_FALSE(run.reportexists) << option;
  }
}

// The whole output is compared, so no greeting, date or prompt may come with the version.
TEST(CommandLine, VersionShowsTheGreetingsVersionLine) {
  ScratchDir dir;
  const RunResult run = runvortlin(dir.path(), std::vector<std::string>{"--version"}, "");
  EXPECT_EQ(run.console, "vortlin Version 0.9 (28 January 2009)\n");
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.status, 0);
}

// The arguments and the text expected after "vortlin: " on the first line of standard error.
struct BadCommandLine {
  std::vector<std::string> arguments;
  std::string message;
};

void PrintTo(const BadCommandLine& c, std::ostream* os) {
  for (const auto& argument : c.arguments) *os << argument << ' ';
}

class BadLine : public testing::TestWithParam<BadCommandLine> {};

// The console must stay empty, so the arguments have to be judged before the greeting is printed.
TEST_P(BadLine, PrintsUsageOnStandardErrorAndExitsWithStatusTwo) {
  const BadCommandLine& c = GetParam();
  ScratchDir dir;
  dir.write("wing.ccl", smalldeck);
  // A good name waits on standard input and its deck exists. A program that fell back to the
  // dialogue would finish a run and leave a report, which the checks below would catch.
  const RunResult run = runvortlin(dir.path(), c.arguments, "wing.ccl\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.console, "");
  EXPECT_TRUE(run.errors.starts_with("vortlin: " + c.message + "\n")) << run.errors;
  EXPECT_NE(run.errors.find("usage: vortlin [DECK]\n"), std::string::npos);
  EXPECT_FALSE(run.reportexists);
}

// An unknown option is reported whether it stands before or after a deck. After "--" two operands
// are still one too many.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadLine,
    testing::Values(BadCommandLine{{"-x"}, "unknown option -x"},
                    BadCommandLine{{"--bogus", "wing"}, "unknown option --bogus"},
                    BadCommandLine{{"wing", "--verbose"}, "unknown option --verbose"},
                    BadCommandLine{{"wing", "wing.ccl"}, "only one deck at a time"},
                    BadCommandLine{{"--", "wing", "other"}, "only one deck at a time"}));

}  // namespace
