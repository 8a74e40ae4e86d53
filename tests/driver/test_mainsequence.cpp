// The main sequence made inside this process, as another program makes it
// (inprocess.hpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/floatingflags.hpp"
#include "driver/mainsequence.hpp"
#include "inprocess.hpp"
#include "runvortlin.hpp"

namespace vortlinrun {
namespace {

namespace fs = std::filesystem;
namespace floatingflags = vortlindrag::floatingflags;
using base::Ending;
using base::floatingpointnote;
using vortlintest::InProcessRun;
using vortlintest::readfile;

// Each case has a directory here named after it, holding its deck, console.txt, vortlin.out,
// status and stderr-note.txt.
const fs::path goldendir = fs::path(VORTLIN_FIXTURES) / "golden";

// An empty note stays empty, with no newline added, so a run with nothing to note matches an empty
// stderr-note.txt.
std::string notelines(std::uint32_t flags) {
  const std::string note = floatingpointnote(flags);
  return note.empty() ? note : note + "\n";
}

// The parameter names both the directory and the deck in it: "span_huge" reads
// span_huge/span_huge.ccl under goldendir.
class GoldenInProcess : public testing::TestWithParam<std::string> {};

// The same bytes as the program's, and the outcome its end is made from.
TEST_P(GoldenInProcess, GivesTheReferenceConsoleReportAndNote) {
  const std::string name = GetParam();
  const fs::path expected = goldendir / name;
  vortlintest::ScratchDir dir;
  fs::copy_file(expected / (name + ".ccl"), dir.path() / (name + ".ccl"));
  const InProcessRun run = vortlintest::runinprocess(dir, name + ".ccl\n");
  // Only the run's text is masked here, so the stored console and report must already be in masked
  // form.
  EXPECT_EQ(vortlintest::maskconsole(run.console), readfile(expected / "console.txt"));
  EXPECT_EQ(vortlintest::maskreport(run.report), readfile(expected / "vortlin.out"));
  // The status file holds the number and a newline, so status 0 must be stored as "0\n".
  EXPECT_EQ(std::to_string(run.outcome.status) + "\n", readfile(expected / "status"));
  EXPECT_EQ(run.outcome.ending, Ending::normalstop);
  EXPECT_EQ(notelines(run.outcome.flags), readfile(expected / "stderr-note.txt"));
}

INSTANTIATE_TEST_SUITE_P(ReferenceDecks, GoldenInProcess,
                         testing::Values("base_reference", "sref_zero", "station_at_tip",
                                         "span_huge", "denormal_discarded"));

TEST(MainSequence, TheCallersFlagsAreNeitherReportedNorLost) {
  vortlintest::ScratchDir dir;
  fs::copy_file(goldendir / "base_reference" / "base_reference.ccl", dir.path() / "w.ccl");
  // Starting from no flags makes sure that those found after the run are the two raised here or
  // come from the run itself.
  floatingflags::clear();
  floatingflags::raise(floatingflags::dividebyzero | floatingflags::overflow);
  const InProcessRun run = vortlintest::runinprocess(dir, "w.ccl\n");
  const std::uint32_t after = floatingflags::raised();
  // The flags belong to the thread, so they would otherwise carry over into later tests.
  floatingflags::clear();
  EXPECT_EQ(run.outcome.flags & floatingflags::dividebyzero, 0u) << run.outcome.flags;
  EXPECT_EQ(floatingpointnote(run.outcome.flags), "");
  // Single bits are tested, not equality, so further flags left raised do not fail the test.
  EXPECT_NE(after & floatingflags::dividebyzero, 0u);
  EXPECT_NE(after & floatingflags::overflow, 0u);
}

struct EndingCase {
  const char* name;
  const char* typed;
  const char* deck;  // written as d.ccl when not null
  Ending ending;
  int status;
  const char* message;
  // Given without its line end; the test adds the "\r\n".
  const char* lastconsole;  // the last console record
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EndingCase.
void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class RunEnding : public testing::TestWithParam<EndingCase> {};

// Each way a run ends comes back to the caller with the exit status and the
// message the program's end is made from; nothing after its last record.
TEST_P(RunEnding, IsReturnedWithItsStatusAndMessage) {
  const EndingCase& c = GetParam();
  vortlintest::ScratchDir dir;
  // With a null deck no d.ccl is written; those cases end at the name prompt.
  if (c.deck) dir.write("d.ccl", c.deck);
  const InProcessRun run = vortlintest::runinprocess(dir, c.typed);
  EXPECT_EQ(run.outcome.ending, c.ending);
  EXPECT_EQ(run.outcome.status, c.status);
  EXPECT_EQ(run.outcome.message, c.message);
  const std::string tail = std::string(c.lastconsole) + "\r\n";
  // A console shorter than the tail would make the unsigned subtraction below wrap and substr
  // throw, so the test stops here first.
  ASSERT_GE(run.console.size(), tail.size());
  EXPECT_EQ(run.console.substr(run.console.size() - tail.size()), tail);
}

// Typing "\n" answers the prompt with an empty name, while "" leaves no input at all, hence the
// different endings. In the last case 1073741824 is 2^30, and that many four-byte floats need 2^32
// bytes, one more than 32 bits can count. The lambda turns each name into part of a test name, so
// names must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Endings, RunEnding,
    testing::Values(EndingCase{"emptyname", "\n", nullptr, Ending::normalstop, 0, "",
                               " Enter the name of the input file:"},
                    EndingCase{"endofinput", "", nullptr, Ending::errortermination, 2,
                               "End of file", " Enter the name of the input file:"},
                    EndingCase{"noterms", "d.ccl\n", "TITLE none\n", Ending::normalstop, 0, "",
                               " and no positive TERMS. Nothing was computed."},
                    EndingCase{"termsbeyondthesizerule", "d.ccl\n", "TERMS 1073741824\n",
                               Ending::errortermination, 2,
                               "Integer overflow when calculating the amount of memory to allocate",
                               " Input data has been read."}),
    [](const testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vortlinrun
