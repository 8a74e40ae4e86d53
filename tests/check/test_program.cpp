// The program as a user runs it: arguments, output streams and exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "deckfixtures.hpp"
#include "scratchdir.hpp"

namespace {

using vortlincheck::testing::decktext;
using vortlincheck::testing::writefile;

struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string shellquoted(const std::string& text) { return "'" + text + "'"; }

class Program : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = scratch_.slash();
    writefile(dir_ + "clean.ccl",
              decktext(vortlincheck::testing::ellipticdeck(), "Clean elliptic wing"));
    writefile(dir_ + "huge.ccl", "TERMS 40000\nLOADING\n0 1\n");
    writefile(dir_ + "kinked.ccl", decktext(vortlincheck::testing::kinkeddeck(), "Kinked loading"));
  }

  // Runs the program with the arguments (already quoted where needed) and no
  // standard input.
  ProgramRun run(const std::string& args) {
    const std::string command = shellquoted(VORTLIN_CHECK_PROGRAM) + " " + args + " </dev/null >" +
                                shellquoted(dir_ + "out") + " 2>" + shellquoted(dir_ + "err");
    const int raw = std::system(command.c_str());
    ProgramRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(dir_ + "out");
    r.err = slurp(dir_ + "err");
    return r;
  }

  std::string path(const std::string& name) const { return dir_ + name; }

  vortlintest::ScratchDir scratch_;
  std::string dir_;
};

TEST_F(Program, CleanDeckAgrees) {
  const ProgramRun r = run(shellquoted(path("clean.ccl")));
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.ends_with("\nverdict: agree\n")) << r.out;
  EXPECT_NE(r.out.find("Clean elliptic wing"), std::string::npos);
  EXPECT_EQ(r.err, "");
}

TEST_F(Program, KinkedDeckIsNotTrustedAndStillExitsZero) {
  const ProgramRun r = run(shellquoted(path("kinked.ccl")));
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\nverdict: do not trust the report: "), std::string::npos) << r.out;
}

TEST_F(Program, JsonModeWritesOneObject) {
  const ProgramRun r = run("--json " + shellquoted(path("kinked.ccl")));
  EXPECT_EQ(r.status, 0);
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
  EXPECT_TRUE(csv.starts_with("where,y,eta,ccl_deck,")) << csv.substr(0, 60);
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 8 + 101);
}

TEST_F(Program, UnwritableDistributionsFileIsAnError) {
  const ProgramRun r = run(shellquoted(path("clean.ccl")) + " --distributions " +
                           shellquoted(path("no/such/folder.csv")));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write "), std::string::npos) << r.err;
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
  EXPECT_TRUE(r.err.starts_with("vortlin-check: cannot read deck " + path("none.ccl") + "\n"))
      << r.err;

  std::istringstream csv(slurp(path("summary.csv")));
  std::vector<std::string> lines;
  for (std::string line; std::getline(csv, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0],
            "deck,title,points,terms,cl_single,cl_double,cd_single,cd_double,e_single,e_double,"
            "cl_relative_difference,cd_relative_difference,agree,verdict");
  EXPECT_TRUE(lines[1].starts_with(path("clean.ccl") + ",Clean elliptic wing,8,8,0.785"))
      << lines[1];
  EXPECT_TRUE(lines[1].ends_with(",true,agree")) << lines[1];
  EXPECT_EQ(lines[2],
            path("none.ccl") + ",,,,,,,,,,,,,not checked: cannot read deck " + path("none.ccl"));
  // The verdict holds commas and so is quoted.
  EXPECT_NE(lines[3].find(",false,\"do not trust the report: CL "), std::string::npos) << lines[3];
  EXPECT_EQ(std::count(lines[1].begin(), lines[1].end(), ','), 13);
}

TEST_F(Program, JsonWithSeveralDecksWritesOneObjectALine) {
  const ProgramRun r =
      run("--json " + shellquoted(path("clean.ccl")) + " " + shellquoted(path("kinked.ccl")));
  EXPECT_EQ(r.status, 0);
  std::istringstream out(r.out);
  std::vector<nlohmann::json> objects;
  for (std::string line; std::getline(out, line);) objects.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]["title"], "Clean elliptic wing");
  EXPECT_EQ(objects[1]["title"], "Kinked loading");
  // The same keys as the single object of one deck.
  const auto single = nlohmann::json::parse(run("--json " + shellquoted(path("clean.ccl"))).out);
  std::vector<std::string> keys, singlekeys;
  for (const auto& item : objects[0].items()) keys.push_back(item.key());
  for (const auto& item : single.items()) singlekeys.push_back(item.key());
  EXPECT_EQ(keys, singlekeys);
}

TEST_F(Program, HelpGoesToStandardOutput) {
  const ProgramRun r = run("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with("usage: vortlin-check DECK")) << r.out;
}

struct BadInvocation {
  const char* name;
  const char* args;  // $DIR stands for the test's folder
  int status;
  const char* message;
};

class BadInvocations : public Program, public ::testing::WithParamInterface<BadInvocation> {};

TEST_P(BadInvocations, GiveUsageAndNonZeroStatus) {
  std::string args = GetParam().args;
  for (auto p = args.find("$DIR"); p != std::string::npos; p = args.find("$DIR")) {
    args.replace(p, 4, dir_);
  }
  const ProgramRun r = run(args);
  EXPECT_EQ(r.status, GetParam().status);
  EXPECT_EQ(r.out, "");
  std::string message = GetParam().message;
  if (const auto p = message.find("$DIR"); p != std::string::npos) message.replace(p, 4, dir_);
  EXPECT_TRUE(r.err.starts_with("vortlin-check: " + message)) << r.err;
  EXPECT_NE(r.err.find("\nusage: vortlin-check DECK"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInvocations,
    ::testing::Values(
        BadInvocation{"no_deck", "", 2, "no deck given"},
        BadInvocation{"unknown_option", "--verbose '$DIRclean.ccl'", 2, "unknown option --verbose"},
        BadInvocation{"missing_deck", "'$DIRnone.ccl'", 1, "cannot read deck"},
        BadInvocation{"deck_is_a_folder", "'$DIR'", 1, "cannot read deck"},
        BadInvocation{"too_many_terms", "'$DIRhuge.ccl'", 1, "$DIRhuge.ccl: 40000 terms"},
        BadInvocation{"svg_without_file", "'$DIRclean.ccl' --svg", 2, "--svg needs a file name"}),
    [](const auto& info) { return info.param.name; });

void PrintTo(const BadInvocation& c, std::ostream* os) { *os << c.name; }

}  // namespace
