// Whole runs on reference decks whose console, report, exit status and
// floating-point note were computed independently of this program.
#include <gtest/gtest.h>

#include <filesystem>

#include "runvortlin.hpp"

namespace {

namespace fs = std::filesystem;
using vortlintest::readfile;

const fs::path goldendir = fs::path(VORTLIN_FIXTURES) / "golden";

std::string firstline(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

class GoldenRun : public testing::TestWithParam<std::string> {};

void expectreference(const std::string& name, std::string_view environment) {
  const fs::path expected = goldendir / name;
  vortlintest::ScratchDir dir;
  fs::copy_file(expected / (name + ".ccl"), dir.path() / (name + ".ccl"));
  const vortlintest::RunResult run = vortlintest::runvortlin(dir.path(), name + ".ccl\n", environment);
  EXPECT_EQ(vortlintest::maskconsole(run.console), readfile(expected / "console.txt")) << environment;
  EXPECT_EQ(vortlintest::maskreport(run.report), readfile(expected / "vortlin.out")) << environment;
  EXPECT_EQ(std::to_string(run.status) + "\n", readfile(expected / "status")) << environment;
  EXPECT_EQ(firstline(run.errors), readfile(expected / "stderr-note.txt")) << environment;
}

TEST_P(GoldenRun, MatchesTheReferenceByteForByte) { expectreference(GetParam(), ""); }

// The run's two fits go one after the other on one processor and side by
// side on more: the bytes are the same either way.
TEST_P(GoldenRun, MatchesTheReferenceOnOneAndOnTwoThreads) {
  expectreference(GetParam(), "OMP_NUM_THREADS=1");
  expectreference(GetParam(), "OMP_NUM_THREADS=2");
}

INSTANTIATE_TEST_SUITE_P(ReferenceDecks, GoldenRun,
                         testing::Values("asym_plus_minus_pairs_ok", "base_reference",
                                         "fortran_numbers", "long_line_over_132",
                                         "rect_ar6_cos20", "single_point", "sref_zero",
                                         "station_at_tip", "cl_rounding_edge", "span_huge",
                                         "denormal_discarded"));

}  // namespace
