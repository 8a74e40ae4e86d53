// The floating-point note at the end of a run names what the run's
// operations raised. Reading a value raises exactly the flags of its
// conversion, and a value read and then replaced raises nothing more; a
// value that is used, or written (the conversion for output takes it as an
// operand), raises the denormal flag when it is subnormal.
#include <gtest/gtest.h>

#include <string>

#include "runvortlin.hpp"

namespace {

const std::string note = "Note: The following floating-point exceptions are signalling:";

struct NoteCase {
  const char* what;
  std::string deck;
  std::string errors;  // the whole standard error of the run
};

void PrintTo(const NoteCase& c, std::ostream* os) { *os << c.what; }

class FloatingNote : public testing::TestWithParam<NoteCase> {};

TEST_P(FloatingNote, NamesOnlyWhatTheArithmeticRaised) {
  vortlintest::ScratchDir dir;
  dir.write("n.ccl", GetParam().deck);
  const vortlintest::RunResult run = vortlintest::runvortlin(dir.path(), "n.ccl\n");
  EXPECT_EQ(run.errors, GetParam().errors);
  EXPECT_EQ(run.status, 0);
}

// With no stations and one term, the run itself raises nothing: what the
// note names then comes from reading the first span.
INSTANTIATE_TEST_SUITE_P(
    Decks, FloatingNote,
    testing::Values(
        NoteCase{"a denormal read and replaced: the rounding's underflow only",
                 "SPAN 1-40\nTERMS 1\nSPAN 1\n", note + " IEEE_UNDERFLOW_FLAG\n"},
        NoteCase{"an overflow read and replaced", "SPAN 1e39\nTERMS 1\nSPAN 1\n",
                 note + " IEEE_OVERFLOW_FLAG\n"},
        NoteCase{
            "2^-149 written out in full: an exact conversion raises nothing",
            "SPAN 1.40129846432481707092372958328991613128026194187651577175706828388979108268586"
            "060148663818836212158203125e-45\nTERMS 1\nSPAN 1\n",
            ""},
        NoteCase{"a load near 1e-40 read and used: its arithmetic meets a denormal operand",
                 "LOADING\n0 1-40\n", note + " IEEE_UNDERFLOW_FLAG IEEE_DENORMAL\n"},
        // CL and both CD are subnormal results, only written: their
        // quotients underflow, and writing them takes a denormal operand.
        NoteCase{"subnormal results written, never used", "SREF 3e38\nLOADING\n0 1\n",
                 note + " IEEE_UNDERFLOW_FLAG IEEE_DENORMAL\n"},
        // 2^-126 halved is the subnormal 2^-127 exactly: no underflow, but
        // writing the station's eta in the summary meets a denormal operand.
        NoteCase{"a subnormal eta computed exactly, then written",
                 "SPAN 2\nLOADING\n1.1754943508222875E-38 1\n", note + " IEEE_DENORMAL\n"},
        // The same station on a span of 1: its eta is the normal 2^-126.
        NoteCase{"the same station with a normal eta", "SPAN 1\nLOADING\n1.1754943508222875E-38 1\n",
                 ""}));

}  // namespace
