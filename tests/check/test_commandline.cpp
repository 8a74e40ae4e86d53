/*
 * Checks how a list of arguments becomes options or an error message, and the texts for usage and
 * version. Three tables of cases feed three parameterised tests; each passes its arguments,
 * without the program name, to parsecommandline and compares the returned error and options with
 * the row. Values that mean nothing for a row's outcome are not compared, so an error row leaves
 * them empty or zero.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "check/commandline.hpp"

namespace vortlincheck {
namespace {

struct CommandLineCase {
  // Becomes part of the test's name through the lambda at the end of the table, so it must be
  // unique and made of letters, digits and underscores.
  const char* name;
  // The views point at string literals, which live as long as the program, so copies of a case
  // stay valid.
  std::vector<std::string_view> args;
  std::vector<std::string> decks;
  bool json;
  std::string svg;
  bool help;
  // Empty when the command line is accepted; otherwise the complete message, compared word for
  // word.
  std::string error;
};

// GoogleTest finds this by argument-dependent lookup and shows the name in a failure instead of
// the bytes of the struct.
void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, IsReadAsDocumented) {
  const CommandLineCase& c = GetParam();
  const ParsedOptions parsed = parsecommandline(c.args);
  EXPECT_EQ(parsed.error, c.error);
  EXPECT_EQ(parsed.options.help, c.help);
  // After an error or a call for help the other options are left unchecked, which is why those
  // rows give no decks even where the arguments name one.
  if (!c.error.empty() || c.help) return;
  EXPECT_EQ(parsed.options.decks, c.decks);
  EXPECT_EQ(parsed.options.json, c.json);
  EXPECT_EQ(parsed.options.svg, c.svg);
}

// Some rows fix an order of precedence. In help_wins the unknown --bogus comes first, yet help is
// set and no error is given. An empty name after --svg= gets the same message as no name at all.
// Decks keep the order given, with options allowed between them: b.ccl --json a.ccl c.ccl yields
// b, a, c. Two decks with --svg or --distributions are an error wherever the option stands.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        CommandLineCase{"deck_alone", {"wing.ccl"}, {"wing.ccl"}, false, "", false, ""},
        CommandLineCase{
            "json_before_deck", {"--json", "wing.ccl"}, {"wing.ccl"}, true, "", false, ""},
        CommandLineCase{"svg_and_json",
                        {"wing.ccl", "--svg", "w.svg", "--json"},
                        {"wing.ccl"},
                        true,
                        "w.svg",
                        false,
                        ""},
        CommandLineCase{"svg_with_equals",
                        {"--svg=w.svg", "wing.ccl"},
                        {"wing.ccl"},
                        false,
                        "w.svg",
                        false,
                        ""},
        CommandLineCase{
            "dash_deck_after_double_dash", {"--", "-odd.ccl"}, {"-odd.ccl"}, false, "", false, ""},
        CommandLineCase{"help_wins", {"--bogus", "--help"}, {}, false, "", true, ""},
        CommandLineCase{"nothing", {}, {}, false, "", false, "no deck given"},
        CommandLineCase{"options_only", {"--json"}, {}, false, "", false, "no deck given"},
        CommandLineCase{
            "unknown_option", {"wing.ccl", "--xml"}, {}, false, "", false, "unknown option --xml"},
        CommandLineCase{
            "unknown_short_option", {"-j", "wing.ccl"}, {}, false, "", false, "unknown option -j"},
        CommandLineCase{"svg_without_file",
                        {"wing.ccl", "--svg"},
                        {},
                        false,
                        "",
                        false,
                        "--svg needs a file name"},
        CommandLineCase{"svg_equals_nothing",
                        {"wing.ccl", "--svg="},
                        {},
                        false,
                        "",
                        false,
                        "--svg needs a file name"},
        CommandLineCase{"decks_in_order",
                        {"b.ccl", "--json", "a.ccl", "c.ccl"},
                        {"b.ccl", "a.ccl", "c.ccl"},
                        true,
                        "",
                        false,
                        ""},
        CommandLineCase{"svg_of_two_decks",
                        {"a.ccl", "b.ccl", "--svg", "w.svg"},
                        {},
                        false,
                        "",
                        false,
                        "--svg and --distributions take one deck at a time"},
        CommandLineCase{"distributions_of_two_decks",
                        {"a.ccl", "--distributions=d.csv", "b.ccl"},
                        {},
                        false,
                        "",
                        false,
                        "--svg and --distributions take one deck at a time"},
        CommandLineCase{"csv_without_file",
                        {"a.ccl", "--csv"},
                        {},
                        false,
                        "",
                        false,
                        "--csv needs a file name"}),
    [](const auto& info) { return info.param.name; });

// The requests that end the reading: help and the version line.
struct RequestCase {
  const char* name;
  std::vector<std::string_view> args;
  bool help;
  // False when help is asked for too, even if --version came first.
  bool version;
  std::string error;
  std::vector<std::string> decks;  // when neither is asked for
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class Requests : public ::testing::TestWithParam<RequestCase> {};

TEST_P(Requests, AreReadAsVortlinReadsThem) {
  const RequestCase& c = GetParam();
  const ParsedOptions parsed = parsecommandline(c.args);
  EXPECT_EQ(parsed.options.help, c.help);
  EXPECT_EQ(parsed.options.version, c.version);
  EXPECT_EQ(parsed.error, c.error);
  // Decks matter only when the reading ends in neither a request nor an error.
  if (!c.help && !c.version && c.error.empty()) {
    EXPECT_EQ(parsed.options.decks, c.decks);
  }
}

// Help beats version in either case of order tried against a deck or --version, but an unknown
// option before --version is reported and the version is not set. After a double dash nothing is
// an option any more, so -h and --version become decks. A lone dash is a deck even without it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Requests,
    ::testing::Values(
        RequestCase{"short_help", {"-h"}, true, false, "", {}},
        RequestCase{"short_help_after_a_deck", {"wing.ccl", "-h"}, true, false, "", {}},
        RequestCase{"help_before_version", {"--version", "--help"}, true, false, "", {}},
        RequestCase{"version", {"--version"}, false, true, "", {}},
        RequestCase{"version_after_a_deck", {"wing.ccl", "--version"}, false, true, "", {}},
        RequestCase{"unknown_option_before_version",
                    {"--xml", "--version"},
                    false,
                    false,
                    "unknown option --xml",
                    {}},
        RequestCase{"help_after_double_dash_is_a_deck", {"--", "-h"}, false, false, "", {"-h"}},
        RequestCase{"version_after_double_dash_is_a_deck",
                    {"--", "--version", "--help"},
                    false,
                    false,
                    "",
                    {"--version", "--help"}},
        RequestCase{"lone_dash_is_a_deck", {"-"}, false, false, "", {"-"}}),
    [](const auto& info) { return info.param.name; });

struct ToleranceOption {
  const char* name;
  std::vector<std::string_view> args;
  // Compared only when error is empty; the rows with an error put 0 here as a filler.
  double tolerance;
  std::string error;
};

void PrintTo(const ToleranceOption& c, std::ostream* os) { *os << c.name; }

class ToleranceOptions : public ::testing::TestWithParam<ToleranceOption> {};

TEST_P(ToleranceOptions, AreReadAsDocumented) {
  const ToleranceOption& c = GetParam();
  const ParsedOptions parsed = parsecommandline(c.args);
  EXPECT_EQ(parsed.error, c.error);
  if (c.error.empty()) {
    // Compared exactly: the text 2e-3 must become the same double as the literal 2e-3.
    EXPECT_EQ(parsed.options.tolerance, c.tolerance);
  }
}

// Zero is allowed, but a negative or infinite value is not. The argument after --tolerance is
// taken as its value even when it begins with a dash, so -1e-4 is refused as a number and not as
// an unknown option. The whole argument must be a number: 1e-4x is not read as 1e-4.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToleranceOptions,
    ::testing::Values(
        ToleranceOption{"default", {"wing.ccl"}, 1e-4, ""},
        ToleranceOption{"separate", {"--tolerance", "2e-3", "wing.ccl"}, 2e-3, ""},
        ToleranceOption{"with_equals", {"wing.ccl", "--tolerance=0"}, 0.0, ""},
        ToleranceOption{"missing", {"wing.ccl", "--tolerance"}, 0, "--tolerance needs a value"},
        ToleranceOption{"empty", {"wing.ccl", "--tolerance="}, 0, "--tolerance needs a value"},
        ToleranceOption{"negative",
                        {"--tolerance", "-1e-4", "wing.ccl"},
                        0,
                        "--tolerance needs a number not below zero, not -1e-4"},
        ToleranceOption{"not_a_number",
                        {"--tolerance", "1e-4x", "wing.ccl"},
                        0,
                        "--tolerance needs a number not below zero, not 1e-4x"},
        ToleranceOption{"infinite",
                        {"--tolerance=inf", "wing.ccl"},
                        0,
                        "--tolerance needs a number not below zero, not inf"}),
    [](const auto& info) { return info.param.name; });

TEST(Usage, NamesEveryOption) {
  const std::string text = usage();
  EXPECT_TRUE(text.starts_with("usage: vortlin-check DECK"));
  // The last entry looks for the bare double dash at the start of its own line; two dashes alone
  // would be found in any long option.
  for (const char* option : {"--json", "--csv FILE", "--svg FILE", "--distributions FILE.csv",
                             "--tolerance REL", "-h, --help", "--version", "\n  --  "}) {
    EXPECT_NE(text.find(option), std::string::npos) << option;
  }
}

TEST(Version, IsTheProjectsVersion) {
  // The macro must expand to a string literal, since it is joined to its neighbours at compile
  // time. The text is the whole line with a single newline.
  EXPECT_EQ(versiontext(), "vortlin-check " VORTLIN_PROJECT_VERSION "\n");
}

}  // namespace
}  // namespace vortlincheck
