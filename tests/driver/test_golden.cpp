// Whole runs on reference decks whose console, report, exit status and
// floating-point note were computed independently of this program.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <string_view>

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
  const vortlintest::RunResult run =
      vortlintest::runvortlin(dir.path(), name + ".ccl\n", environment);
  EXPECT_EQ(vortlintest::maskconsole(run.console), readfile(expected / "console.txt"))
      << environment;
  EXPECT_EQ(vortlintest::maskreport(run.report), readfile(expected / "vortlin.out")) << environment;
  EXPECT_EQ(std::to_string(run.status) + "\n", readfile(expected / "status")) << environment;
  EXPECT_EQ(firstline(run.errors), readfile(expected / "stderr-note.txt")) << environment;
}

TEST_P(GoldenRun, MatchesTheReferenceByteForByte) { expectreference(GetParam(), ""); }

// The thread count is the caller's to set and changes nothing a run shows.
TEST_P(GoldenRun, MatchesTheReferenceOnOneAndOnTwoThreads) {
  expectreference(GetParam(), "OMP_NUM_THREADS=1");
  expectreference(GetParam(), "OMP_NUM_THREADS=2");
}

// The reference decks are small enough for one thread. A deck of 200
// stations (a system of order 600) shares its fit among the helper threads:
// on 2, 4 and 15 threads every byte is the one-thread run's.
TEST(ThreadedRun, GivesTheBytesOfOneThreadOnAnyNumberOfThreads) {
  std::string deck = "SPAN 10\nSREF 20\nLOADING\n";
  for (int k = 0; k < 200; ++k) {
    const double theta = (k + 0.5) * 1.5707963267948966 / 200;
    deck +=
        std::to_string(5.0 * std::cos(theta)) + " " + std::to_string(2.0 * std::sin(theta)) + "\n";
  }
  auto runon = [&](std::string_view threads) {
    vortlintest::ScratchDir dir;
    dir.write("t.ccl", deck);
    return vortlintest::runvortlin(dir.path(), "t.ccl\n", threads);
  };
  const vortlintest::RunResult one = runon("OMP_NUM_THREADS=1");
  ASSERT_EQ(one.status, 0) << one.errors;
  ASSERT_NE(one.console.find(" Condition number="), std::string::npos);
  for (const std::string_view threads :
       {"OMP_NUM_THREADS=2", "OMP_NUM_THREADS=4", "OMP_NUM_THREADS=15"}) {
    const vortlintest::RunResult many = runon(threads);
    EXPECT_EQ(vortlintest::maskconsole(many.console), vortlintest::maskconsole(one.console))
        << threads;
    EXPECT_EQ(vortlintest::maskreport(many.report), vortlintest::maskreport(one.report)) << threads;
    EXPECT_EQ(many.errors, one.errors) << threads;
    EXPECT_EQ(many.status, one.status) << threads;
  }
}

INSTANTIATE_TEST_SUITE_P(ReferenceDecks, GoldenRun,
                         testing::Values("asym_plus_minus_pairs_ok", "base_reference",
                                         "fortran_numbers", "long_line_over_132", "rect_ar6_cos20",
                                         "single_point", "sref_zero", "station_at_tip",
                                         "cl_rounding_edge", "span_huge", "denormal_discarded",
                                         "subnormal_eta", "subnormal_results",
                                         "denormal_load_used", "cosine_100", "asym_cosine_300",
                                         "asym_even_400", "subnormal_meets_infinity"));

}  // namespace
