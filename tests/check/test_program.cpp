// The program as a user runs it: arguments, output streams and exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "check/commandline.hpp"
#include "deckfixtures.hpp"
#include "runprogram.hpp"
#include "scratchdir.hpp"

namespace {

using vortlincheck::testing::decktext;
using vortlincheck::testing::writefile;

using vortlintest::ProgramRun;
using vortlintest::shellquoted;
using vortlintest::slurp;

class Program : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = scratch_.slash();
    writefile(dir_ + "clean.ccl",
              decktext(vortlincheck::testing::ellipticdeck(), "Clean elliptic wing"));
    writefile(dir_ + "huge.ccl", "TERMS 40000\nLOADING\n0 1\n");
    std::string table = "LOADING\n";
    for (int i = 0; i <= 1000; ++i) table += std::to_string(i * 0.001) + " 1\n";
    writefile(dir_ + "toolong.ccl", table);
    writefile(dir_ + "kinked.ccl", decktext(vortlincheck::testing::kinkeddeck(), "Kinked loading"));
    // "wing" opens as given, though "wing.ccl" is there too; "flap" is tried
    // as "flap.ccl", which is a folder.
    writefile(dir_ + "wing", decktext(vortlincheck::testing::kinkeddeck(), "Kinked as given"));
    writefile(dir_ + "wing.ccl", decktext(vortlincheck::testing::ellipticdeck(), "Appended"));
    ASSERT_EQ(mkdir((dir_ + "flap.ccl").c_str(), 0755), 0);
  }

  void TearDown() override { std::system(("rm -rf " + shellquoted(dir_)).c_str()); }

  // Runs the program with the arguments (already quoted where needed) and no
  // standard input.
  ProgramRun run(const std::string& args) {
    return vortlintest::runcommand(shellquoted(VORTLIN_CHECK_PROGRAM) + " " + args, dir_);
  }

  std::string path(const std::string& name) const { return dir_ + name; }

  vortlintest::ScratchDir scratch_;
  std::string dir_;
};

TEST_F(Program, CleanDeckAgrees) {
  const ProgramRun r = run(shellquoted(path("clean.ccl")));
  EXPECT_EQ(r.status, 0);
  // The newline before the verdict requires it to stand on a line of its own, and ends_with
  // requires it to be the last one.
  EXPECT_TRUE(r.out.ends_with("\nverdict: agree\n")) << r.out;
  EXPECT_NE(r.out.find("Clean elliptic wing"), std::string::npos);
  EXPECT_EQ(r.err, "");
}

TEST_F(Program, KinkedDeckIsNotTrustedAndStillExitsZero) {
  const ProgramRun r = run(shellquoted(path("kinked.ccl")));
  // A disagreement is a finding, not a failure of the program, so scripts must read the verdict
  // and not the status.
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\nverdict: do not trust the report: "), std::string::npos) << r.out;
}

TEST_F(Program, JsonModeWritesOneObject) {
  const ProgramRun r = run("--json " + shellquoted(path("kinked.ccl")));
  EXPECT_EQ(r.status, 0);
  // The parser throws on anything but blanks after the first value, so a stray table line or a
  // second object in the output fails the test.
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["agree"], false);
  EXPECT_EQ(j["title"], "Kinked loading");
  EXPECT_EQ(j["points"], 40);
  // The table leaves the distributions out; the JSON shows them.
  EXPECT_EQ(j["distributions"]["stations"]["y"].size(), 40u);
}

TEST_F(Program, SvgOptionWritesTheDrawingBesideTheTable) {
  const ProgramRun r =
      run(shellquoted(path("clean.ccl")) + " --svg " + shellquoted(path("wing.svg")));
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("verdict: agree"), std::string::npos);
  const std::string svg = slurp(path("wing.svg"));
  EXPECT_TRUE(svg.starts_with("<?xml")) << svg.substr(0, 40);
  EXPECT_TRUE(svg.ends_with("</svg>\n"));
}

TEST_F(Program, DistributionsOptionWritesTheCsvFile) {
  const ProgramRun r = run("--distributions=" + shellquoted(path("wing.csv")) + " " +
                           shellquoted(path("clean.ccl")));
  EXPECT_EQ(r.status, 0);
  const std::string csv = slurp(path("wing.csv"));
  EXPECT_TRUE(csv.starts_with("where,y,eta_half_span,ccl_deck,")) << csv.substr(0, 60);
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 8 + 101);
}

TEST_F(Program, UnwritableDistributionsFileIsAnError) {
  const ProgramRun r = run(shellquoted(path("clean.ccl")) + " --distributions " +
                           shellquoted(path("no/such/folder.csv")));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vortlin-check: " + path("no/such/folder.csv") + ": No such file or directory\n");
}

// One of three decks cannot be read: the others are still checked and
// reported, in order, and the status says that not all were.
TEST_F(Program, BatchChecksEveryReadableDeckAndReportsTheOther) {
  const std::string decks = shellquoted(path("clean.ccl")) + " " + shellquoted(path("none.ccl")) +
                            " " + shellquoted(path("kinked.ccl"));
  const ProgramRun r = run(decks + " --csv " + shellquoted(path("summary.csv")));
  EXPECT_EQ(r.status, 1);
  const auto clean = r.out.find("vortlin-check: " + path("clean.ccl") + "\n");
  const auto kinked = r.out.find("\n\nvortlin-check: " + path("kinked.ccl") + "\n");
  ASSERT_NE(clean, std::string::npos) << r.out;
  ASSERT_NE(kinked, std::string::npos) << r.out;
  EXPECT_LT(clean, kinked);
  // The reason, once, without the usage.
  EXPECT_EQ(r.err, "vortlin-check: " + path("none.ccl") + ": No such file or directory\n");

  std::istringstream csv(slurp(path("summary.csv")));
  std::vector<std::string> lines;
  for (std::string line; std::getline(csv, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0],
            "deck,title,points,terms,cl_single,cl_double,cd_single,cd_double,e_single,e_double,"
            "cl_relative_difference,cd_relative_difference,cd_least_bending,e_bending,"
            "span_ratio_bending,cd_least_bending_span_free,agree,verdict,cl_loading,cd_loading,"
            "e_loading,cl_loading_low,cl_loading_high,cd_loading_low,cd_loading_high,advice");
  EXPECT_TRUE(lines[1].starts_with(path("clean.ccl") + ",Clean elliptic wing,8,8,0.785"))
      << lines[1];
  // The loading's values follow the verdict; a trusted report has no advice.
  EXPECT_NE(lines[1].find(",true,agree,0.785"), std::string::npos) << lines[1];
  EXPECT_TRUE(lines[1].ends_with(",")) << lines[1];
  EXPECT_EQ(lines[2], path("none.ccl") + ",,,,,,,,,,,,,,,,,not checked: " + path("none.ccl") +
                          ": No such file or directory,,,,,,,,");
  // The verdict holds commas and so is quoted.
  EXPECT_NE(lines[3].find(",false,\"do not trust the report: CL "), std::string::npos) << lines[3];
  EXPECT_EQ(std::count(lines[1].begin(), lines[1].end(), ','), 25);
}

// A summary file's records and their fields: fields between commas, a quoted
// one holding commas, doubled quotes and line breaks.
std::vector<std::vector<std::string>> csvrecords(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (quoted) {
      if (ch != '"') {
        field += ch;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (ch == '"') {
      quoted = true;
    } else if (ch == ',') {
      fields.push_back(field);
      field.clear();
    } else if (ch == '\n') {
      fields.push_back(field);
      field.clear();
      records.push_back(fields);
      fields.clear();
    } else {
      field += ch;
    }
  }
  EXPECT_TRUE(field.empty() && fields.empty() && !quoted) << "the file ends with a record";
  return records;
}

// The summary's one deck as a header name to field map.
std::map<std::string, std::string> summaryfields(const std::string& text) {
  const std::vector<std::vector<std::string>> records = csvrecords(text);
  std::map<std::string, std::string> fields;
  EXPECT_EQ(records.size(), 2u) << text;
  if (records.size() != 2) return fields;
  EXPECT_EQ(records[0].size(), records[1].size()) << text;
  for (std::size_t k = 0; k < records[0].size() && k < records[1].size(); ++k)
    fields[records[0][k]] = records[1][k];
  return fields;
}

// The summary's columns of one deck are the JSON's values, column by
// column looked up by name: the same shortest digits, nothing where the
// JSON has null.
TEST_F(Program, SummaryColumnsAreTheJsonValues) {
  const std::pair<const char*, const char*> columns[] = {
      {"points", "/points"},
      {"terms", "/terms"},
      {"cl_single", "/single/cl"},
      {"cl_double", "/double/cl"},
      {"cd_single", "/single/cd"},
      {"cd_double", "/double/cd"},
      {"e_single", "/single/e"},
      {"e_double", "/double/e"},
      {"cl_relative_difference", "/relative_difference/cl"},
      {"cd_relative_difference", "/relative_difference/cd"},
      {"cd_least_bending", "/bending_optimum/cd"},
      {"e_bending", "/bending_optimum/efficiency"},
      {"span_ratio_bending", "/bending_optimum/span_free/span_ratio"},
      {"cd_least_bending_span_free", "/bending_optimum/span_free/cd"},
      {"agree", "/agree"},
  };
  for (const char* deck : {"clean.ccl", "kinked.ccl"}) {
    const ProgramRun json = run("--json " + shellquoted(path(deck)));
    ASSERT_EQ(json.status, 0) << deck;
    const auto j = nlohmann::json::parse(json.out);
    ASSERT_EQ(run(shellquoted(path(deck)) + " --csv " + shellquoted(path("summary.csv"))).status, 0);
    std::map<std::string, std::string> fields = summaryfields(slurp(path("summary.csv")));
    for (const auto& [column, pointer] : columns) {
      ASSERT_EQ(fields.count(column), 1u) << column;
      const nlohmann::json& value = j.at(nlohmann::json::json_pointer(pointer));
      EXPECT_EQ(fields[column], value.is_null() ? "" : value.dump()) << deck << ", " << column;
    }
    EXPECT_EQ(fields["deck"], j.at("deck")) << deck;
    EXPECT_EQ(fields["title"], j.at("title")) << deck;
    EXPECT_EQ(fields["verdict"], j.at("verdict")) << deck;
  }
}

// Every load zero: CL and CD are zero in both precisions, so they agree
// exactly, their relative differences are 0 and the deck agrees.
TEST_F(Program, ALoadingOfZerosAgreesWithRelativeDifferencesOfZero) {
  writefile(path("zero.ccl"), "TITLE No lift\nSPAN 10\nSREF 20\nLOADING\n0 0\n1 0\n2 0\n4 0\n");
  const ProgramRun json = run("--json " + shellquoted(path("zero.ccl")));
  ASSERT_EQ(json.status, 0);
  const auto j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["single"]["cl"], 0.0);
  EXPECT_EQ(j["double"]["cl"], 0.0);
  EXPECT_EQ(j["relative_difference"]["cl"], 0.0);
  EXPECT_EQ(j["relative_difference"]["cd"], 0.0);
  EXPECT_EQ(j["agree"], true);
  EXPECT_EQ(j["verdict"], "agree");

  ASSERT_EQ(run(shellquoted(path("zero.ccl")) + " --csv " + shellquoted(path("zero.csv"))).status,
            0);
  std::map<std::string, std::string> fields = summaryfields(slurp(path("zero.csv")));
  EXPECT_EQ(fields["cl_relative_difference"], "0.0");
  EXPECT_EQ(fields["cd_relative_difference"], "0.0");
  EXPECT_EQ(fields["agree"], "true");

  const ProgramRun table = run(shellquoted(path("zero.ccl")));
  EXPECT_NE(table.out.find("\nrelative differences, loading: CL 0.000E+00, CD 0.000E+00 "),
            std::string::npos)
      << table.out;
  EXPECT_NE(table.out.find("\nrelative differences, double precision: CL 0.000E+00, CD 0.000E+00\n"),
            std::string::npos)
      << table.out;
  EXPECT_TRUE(table.out.ends_with("\nverdict: agree\n")) << table.out;
}

// A title holds no line break, but a deck's path may: the summary quotes
// it, and the record stays one record.
TEST_F(Program, ADeckPathWithALineBreakIsOneQuotedField) {
  const std::string deck = path("two\nlines.ccl");
  writefile(deck, decktext(vortlincheck::testing::ellipticdeck(), "Clean elliptic wing"));
  ASSERT_EQ(run(shellquoted(deck) + " --csv " + shellquoted(path("summary.csv"))).status, 0);
  const std::string csv = slurp(path("summary.csv"));
  std::map<std::string, std::string> fields = summaryfields(csv);
  EXPECT_EQ(fields["deck"], deck) << csv;
  EXPECT_EQ(fields["title"], "Clean elliptic wing") << csv;
  EXPECT_EQ(fields["verdict"], "agree") << csv;
}

TEST_F(Program, JsonWithSeveralDecksWritesOneObjectALine) {
  const ProgramRun r =
      run("--json " + shellquoted(path("clean.ccl")) + " " + shellquoted(path("kinked.ccl")));
  EXPECT_EQ(r.status, 0);
  std::istringstream out(r.out);
  std::vector<nlohmann::json> objects;
  // Each line is parsed alone, so an object spread over several lines would throw here.
  for (std::string line; std::getline(out, line);) objects.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]["title"], "Clean elliptic wing");
  EXPECT_EQ(objects[1]["title"], "Kinked loading");
  // The same keys as the single object of one deck.
  const auto single = nlohmann::json::parse(run("--json " + shellquoted(path("clean.ccl"))).out);
  // The JSON library keeps object keys sorted by default, so this compares which top-level keys
  // exist, not the order in which they were written.
  std::vector<std::string> keys, singlekeys;
  for (const auto& item : objects[0].items()) keys.push_back(item.key());
  for (const auto& item : single.items()) singlekeys.push_back(item.key());
  EXPECT_EQ(keys, singlekeys);
}

// -h and --help print the usage, --version the version line, on standard
// output with status 0, as vortlin does.
TEST_F(Program, HelpAndVersionGoToStandardOutput) {
  for (const char* help : {"--help", "-h", "'$DIRclean.ccl' -h --bogus"}) {
    std::string args = help;
    if (const auto p = args.find("$DIR"); p != std::string::npos) args.replace(p, 4, dir_);
    const ProgramRun r = run(args);
    EXPECT_EQ(r.status, 0) << help;
    EXPECT_EQ(r.out, vortlincheck::usage()) << help;
    EXPECT_EQ(r.err, "") << help;
  }
  const ProgramRun r = run("--version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "vortlin-check " VORTLIN_PROJECT_VERSION "\n");
  EXPECT_EQ(r.err, "");
}

// A deck name that does not open is tried with ".ccl" appended, as vortlin
// tries it; the table names the file read.
TEST_F(Program, DeckNameIsTriedWithCclAppended) {
  const ProgramRun appended = run(shellquoted(path("clean")));
  EXPECT_EQ(appended.status, 0);
  EXPECT_TRUE(appended.out.starts_with("vortlin-check: " + path("clean.ccl") + "\n"))
      << appended.out;
  EXPECT_TRUE(appended.out.ends_with("\nverdict: agree\n"));
  // The name as given comes first.
  const ProgramRun given = run(shellquoted(path("wing")));
  EXPECT_EQ(given.status, 0);
  EXPECT_TRUE(given.out.starts_with("vortlin-check: " + path("wing") + "\nKinked as given\n"))
      << given.out;
}

struct BadInvocation {
  const char* name;
  const char* args;  // $DIR stands for the test's folder
  int status;
  const char* message;  // the whole first line on standard error, after "vortlin-check: "
  bool usage;           // the usage follows: a bad command line
};

// The parameter interface is added alone because Program already derives from the test class;
// TestWithParam would bring in a second copy of that base.
class BadInvocations : public Program, public ::testing::WithParamInterface<BadInvocation> {};

std::string indir(std::string text, const std::string& dir) {
  for (auto p = text.find("$DIR"); p != std::string::npos; p = text.find("$DIR")) {
    text.replace(p, 4, dir);
  }
  return text;
}

TEST_P(BadInvocations, SayWhyOnStandardErrorWithTheirStatus) {
  const BadInvocation& c = GetParam();
  const ProgramRun r = run(indir(c.args, dir_));
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, "");
  const std::string expected = "vortlin-check: " + indir(c.message, dir_) + "\n";
  EXPECT_EQ(r.err, c.usage ? expected + vortlincheck::usage() : expected);
}

// The system's reasons are those of the C locale, which the program never
// leaves.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadInvocations,
    ::testing::Values(
        BadInvocation{"no_deck", "", 2, "no deck given", true},
        BadInvocation{"unknown_option", "--verbose '$DIRclean.ccl'", 2, "unknown option --verbose",
                      true},
        BadInvocation{"unknown_option_before_version", "-x --version", 2, "unknown option -x",
                      true},
        BadInvocation{"svg_without_file", "'$DIRclean.ccl' --svg", 2, "--svg needs a file name",
                      true},
        BadInvocation{"negative_tolerance", "'$DIRclean.ccl' --tolerance -1", 2,
                      "--tolerance needs a number not below zero, not -1", true},
        BadInvocation{"svg_of_two_decks", "'$DIRclean.ccl' '$DIRkinked.ccl' --svg '$DIRw.svg'", 2,
                      "--svg and --distributions take one deck at a time", true},
        BadInvocation{"missing_deck", "'$DIRnone.ccl'", 1,
                      "$DIRnone.ccl: No such file or directory", false},
        BadInvocation{"deck_is_a_folder", "'$DIR'", 1, "$DIR: Is a directory", false},
        // Missing as given, a folder with ".ccl": the folder is the reason.
        BadInvocation{"appended_name_is_a_folder", "'$DIRflap'", 1, "$DIRflap.ccl: Is a directory",
                      false},
        BadInvocation{"path_through_a_file", "'$DIRclean.ccl/wing'", 1,
                      "$DIRclean.ccl/wing: Not a directory", false},
        BadInvocation{"too_many_terms", "'$DIRhuge.ccl'", 1,
                      "$DIRhuge.ccl: 40000 terms are more than vortlin can fit", false},
        BadInvocation{"too_many_points", "'$DIRtoolong'", 1,
                      "$DIRtoolong.ccl: more than 1000 loading points", false}),
    [](const auto& info) { return info.param.name; });

void PrintTo(const BadInvocation& c, std::ostream* os) { *os << c.name; }

}  // namespace
