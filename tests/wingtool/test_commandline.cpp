// The command line as documented: options in any order, values after "=" or
// in the next argument, ranges of angles, and the errors of a bad one.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "wingtool/commandline.hpp"

namespace vortlinwingtool {
namespace {

// Runs parsecommandline over a table of argument lists and compares either the error text or the
// options read. Each row goes through one parameterized test, which checks the error first and
// looks at the wing, angles and output files only when none is expected. Rows that expect an error
// therefore leave those fields empty. Help and version, which cut the normal reading short, have a
// separate test at the end.
struct CommandLineCase {
  const char* name;
  // The arguments without the program's name: the row with an empty list expects the complaint
  // that no wing file was given.
  std::vector<std::string_view> args;
  std::string wing;
  // Empty when no angle is given, which the parser accepts without an error.
  std::vector<double> alphas;
  std::string deck;
  // A single "-" stands for the standard output, which is why it clashes with --json in the last
  // row.
  std::string csv;
  // Empty means that the line must be accepted.
  std::string error;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CommandLineCase. Without it a failing row would be shown as raw bytes instead of its name.
void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, IsReadAsDocumented) {
  const CommandLineCase& c = GetParam();
  const ParsedOptions parsed = parsecommandline(c.args);
  EXPECT_EQ(parsed.error, c.error);
  // After an expected error the options are left unchecked, so these rows promise nothing about
  // what they hold.
  if (!c.error.empty()) return;
  EXPECT_EQ(parsed.options.wing, c.wing);
  // A wrong count must end the test here, as the loop below indexes both lists by the expected
  // size.
  ASSERT_EQ(parsed.options.alphas.size(), c.alphas.size());
  for (std::size_t k = 0; k < c.alphas.size(); ++k) {
    // Angles of a range are computed and may miss the written decimal by a rounding error: 3 * 0.1
    // gives 0.30000000000000004, not 0.3. The index is printed to show which angle failed.
    EXPECT_NEAR(parsed.options.alphas[k], c.alphas[k], 1e-12) << k;
  }
  EXPECT_EQ(parsed.options.deck, c.deck);
  EXPECT_EQ(parsed.options.csv, c.csv);
}

// A range yields FROM, then steps as long as TO is not passed: 0:5:2 stops at 4, while 3:3:1 gives
// the single angle 3. The step's sign must point towards TO, so 4:-4:-4 is good and 0:10:-1 is
// not. The limit is on the count of angles: 0:1:1e-6 would give 1,000,001, above 100000.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        CommandLineCase{"wing_alone", {"w.toml"}, "w.toml", {}, "", "", ""},
        CommandLineCase{"angles_repeated_in_order",
                        {"--alpha", "5", "w.toml", "--alpha=-2.5"},
                        "w.toml",
                        {5.0, -2.5},
                        "",
                        "",
                        ""},
        CommandLineCase{"a_range_includes_its_end", {"w.toml", "--alpha", "0:10:2.5"}, "w.toml",
                        {0.0, 2.5, 5.0, 7.5, 10.0}, "", "", ""},
        // Tenths do not add up to 1 exactly; the end is still reached.
        CommandLineCase{"a_range_of_tenths", {"w.toml", "--alpha=0:0.3:0.1"}, "w.toml",
                        {0.0, 0.1, 0.2, 0.3}, "", "", ""},
        CommandLineCase{"a_range_downwards", {"w.toml", "--alpha", "4:-4:-4"}, "w.toml",
                        {4.0, 0.0, -4.0}, "", "", ""},
        CommandLineCase{"a_range_short_of_its_end", {"w.toml", "--alpha", "0:5:2"}, "w.toml",
                        {0.0, 2.0, 4.0}, "", "", ""},
        CommandLineCase{"a_range_of_one", {"w.toml", "--alpha", "3:3:1"}, "w.toml", {3.0}, "",
                        "", ""},
        CommandLineCase{"deck_and_csv", {"--deck", "w.ccl", "--csv=-", "w.toml"}, "w.toml", {},
                        "w.ccl", "-", ""},
        CommandLineCase{"a_dash_wing_after_double_dash", {"--", "-w.toml"}, "-w.toml", {}, "", "",
                        ""},
        CommandLineCase{"nothing", {}, "", {}, "", "", "no wing file given"},
        CommandLineCase{"two_wings", {"a.toml", "b.toml"}, "", {}, "", "",
                        "one wing file at a time"},
        CommandLineCase{"unknown_option", {"w.toml", "--points", "8"}, "", {}, "", "",
                        "unknown option --points"},
        CommandLineCase{"alpha_without_value", {"w.toml", "--alpha"}, "", {}, "", "",
                        "--alpha needs a number of degrees or FROM:TO:STEP"},
        CommandLineCase{"alpha_a_word", {"w.toml", "--alpha", "five"}, "", {}, "", "",
                        "--alpha needs a number of degrees or FROM:TO:STEP, not five"},
        CommandLineCase{"alpha_not_finite", {"w.toml", "--alpha", "inf"}, "", {}, "", "",
                        "--alpha needs a number of degrees or FROM:TO:STEP, not inf"},
        CommandLineCase{"a_range_of_two_parts", {"w.toml", "--alpha", "0:10"}, "", {}, "", "",
                        "--alpha needs a number of degrees or FROM:TO:STEP, not 0:10"},
        CommandLineCase{"a_range_the_wrong_way", {"w.toml", "--alpha", "0:10:-1"}, "", {}, "", "",
                        "--alpha 0:10:-1: the step must lead from FROM to TO"},
        CommandLineCase{"a_range_of_no_step", {"w.toml", "--alpha", "0:10:0"}, "", {}, "", "",
                        "--alpha 0:10:0: the step must lead from FROM to TO"},
        CommandLineCase{"a_range_too_long", {"w.toml", "--alpha", "0:1:1e-6"}, "", {}, "", "",
                        "--alpha 0:1:1e-6 gives more than 100000 angles"},
        CommandLineCase{"deck_without_file", {"w.toml", "--deck"}, "", {}, "", "",
                        "--deck needs a file name"},
        CommandLineCase{"svg_with_empty_file", {"w.toml", "--svg="}, "", {}, "", "",
                        "--svg needs a file name"},
        CommandLineCase{"json_and_csv_both_on_standard_output", {"w.toml", "--json", "--csv", "-"},
                        "", {}, "", "", "--json and --csv - both want the standard output"}));

TEST(CommandLine, HelpBeforeTheEndOfOptionsWinsAndVersionEndsTheReading) {
  // The unknown option comes first on purpose: help must still be found behind an argument that
  // would otherwise be an error.
  const std::vector<std::string_view> help = {"--bogus", "-h"};
  EXPECT_TRUE(parsecommandline(help).options.help);
  // After "--" everything is a file name, so "--help" here names a wing and must not set the flag.
  const std::vector<std::string_view> helpasname = {"--", "--help"};
  EXPECT_FALSE(parsecommandline(helpasname).options.help);
  // The order is the reverse of the help case: reading stops at --version, so the unknown option
  // behind it is never reached and error stays empty.
  const std::vector<std::string_view> version = {"--version", "--bogus"};
  const ParsedOptions parsed = parsecommandline(version);
  EXPECT_TRUE(parsed.options.version);
  EXPECT_EQ(parsed.error, "");
}

}  // namespace
}  // namespace vortlinwingtool
