// Whole runs whose expected bytes are worked out by hand or follow from
// lifting-line theory.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "runvortlin.hpp"

namespace {

using vortlintest::crlflines;
using vortlintest::maskconsole;
using vortlintest::maskreport;
using vortlintest::runvortlin;
using vortlintest::ScratchDir;

// Stands for a fixed-width character field: short text is filled with blanks, and text longer than
// n would be cut to n.
std::string padded(const std::string& text, std::size_t n) {
  std::string result = text;
  result.resize(n, ' ');
  return result;
}

// Five records, the last holding two blanks. The file name is part of the text, so this fits only
// a deck called one.ccl.
const std::string header =
    " INDUCED DRAG FROM SPAN LOADING\r\n"
    "    Program version 0.9 (28 January 2009)\r\n"
    "    Input file: one.ccl\r\n"
    "    Computed on <date>\r\n"
    "  \r\n";

// One station at the root, one term. The bordered system is
//   [ 0  1 ] [m]   [ccl/(4 span)]        sin(acos(0)) = 1,
//   [ 1  w ] [c] = [     0      ],       w = 1.5707964 (pi/2),
// so coeff(1) = ccl / (4 span) = 0.05 exactly as a float division of 2 by 40.
// The factorisation pivots on row 2: U = [1 w; 0 1], and the condition
// estimate works out (by the sweeps, in exact arithmetic rounded as the
// program rounds) to norm 2.5707964 times 6.6089945 / 2.5707964 = 6.60899448.
// CL = pi 10 10 0.05 / 20 = 0.785398; CD = pi 10 10 0.05^2 / 20 = 0.0392699.
TEST(WholeRun, OneStationOneTermWorkedByHand) {
  ScratchDir dir;
  dir.write("one.ccl",
            "TITLE One station at the root\nSREF 20.0\nSPAN 10.0\nTERMS 1\nLOADING\n0.0 2.0\n");
  // The name is typed without its extension, yet the header must show one.ccl, so this also covers
  // the extension being supplied.
  const auto run = runvortlin(dir.path(), "one\n");
  EXPECT_EQ(maskconsole(run.console),
            vortlintest::normalconsole("one.ccl", "  6.60899448    ", "  6.60899448    "));
  // The title keeps the blank that follows its keyword and fills 132 columns after the record's
  // own leading blank. The aspect ratio is span squared over area, 100 / 20 = 5.
  const std::string expected =
      header +
      " Summary of Input Data\r\n"
      " " +
      padded(" One station at the root", 132) +
      "\r\n"
      " span=   10.0000000        area=   20.0000000        AR=   5.00000000    \r\n"
      "             y           ccl          eta\r\n"
      "   1      0.00000      2.00000      0.00000\r\n"
      " Fourier Coefficients of Sine Series\r\n"
      "   1   0.0500000\r\n"
      "  CL=  0.78540   CD=  0.03927\r\n"
      "CD from the simple function=  0.03927\r\n";
  EXPECT_EQ(maskreport(run.report), expected);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
}

struct Results {
  // Values start as not-a-number so that a record missing from the report fails the comparisons,
  // even the one between cd and simplecd, since NaN is not equal to itself.
  double cl = NAN, cd = NAN, simplecd = NAN;
  std::vector<std::string> conditions;
};

// Reads numbers by fixed columns: in "  CL=  0.78540   CD=  0.03927" the nine characters from
// column 5 are the lift and the nine from column 20 the drag, counted from zero. A change in the
// report's layout must be followed here.
Results results(const vortlintest::RunResult& run) {
  Results r;
  for (const auto& line : crlflines(run.report)) {
    if (line.starts_with("  CL=")) {
      r.cl = std::stod(line.substr(5, 9));
      r.cd = std::stod(line.substr(20, 9));
    }
    if (line.starts_with("CD from the simple function=")) r.simplecd = std::stod(line.substr(28));
  }
  for (const auto& line : crlflines(run.console)) {
    // The whole record is kept as text, so tests compare the printed digits exactly; the order is
    // that of the fits.
    if (line.starts_with(" Condition number=")) r.conditions.push_back(line);
  }
  return r;
}

std::string ellipticdeck(double sref, bool asym, int stations) {
  // ccl = c0 sqrt(1 - (2y/b)^2), c0 = 2.4, b = 12, stations inside the half span
  std::string deck = "TITLE elliptic\nSPAN 12.0\nSREF " + std::to_string(sref) + "\n";
  if (asym) deck += "ASYM\n";
  deck += "LOADING\n";
  for (int k = 0; k < stations; ++k) {
    // With asym the stations run evenly from -5.5 to 5.5, which needs at least two of them.
    // Otherwise they start at 0.45 in steps of 0.5, so 11 stations end at 5.45; more than 12 would
    // pass the tip at 6 and take the root of a negative number.
    const double y = asym ? -5.5 + 11.0 * k / (stations - 1) : 0.45 + 0.5 * k;
    char line[64];
    std::snprintf(line, sizeof line, "%.6f %.7f\n", y, 2.4 * std::sqrt(1 - (y / 6) * (y / 6)));
    deck += line;
  }
  return deck;
}

// An elliptic loading has coeff(1) = c0 / (4 b) and no other coefficient, so
// CL = pi AR c0 / (4 b) and CD = CL^2 / (pi AR).
TEST(WholeRun, EllipticLoadingGivesTheTheoreticalLiftAndDrag) {
  for (const bool asym : {false, true}) {
    ScratchDir dir;
    dir.write("ell.ccl", ellipticdeck(18.0, asym, 11));
    const auto r = results(runvortlin(dir.path(), "ell.ccl\n"));
    const double ar = 144.0 / 18.0;
    // With these numbers AR is 8, the lift is 0.4 pi = 1.25664 and the drag 0.02 pi = 0.06283.
    const double cl = M_PI * ar * 2.4 / 48.0;
    EXPECT_NEAR(r.cl, cl, 2e-5) << asym;
    EXPECT_NEAR(r.cd, cl * cl / (M_PI * ar), 2e-5) << asym;
    EXPECT_EQ(r.cd, r.simplecd);
    ASSERT_EQ(r.conditions.size(), 2u);
    EXPECT_EQ(r.conditions[0], r.conditions[1]) << "the one-call function fits like the main fit";
  }
}

// The area does not enter the fitted coefficients, only the division that forms lift and drag, so
// twice the area must give half of each. Printed values are rounded to five decimals, an error of
// up to 0.000005 each; halving one and comparing it with the other allows 0.0000075, which the
// tolerance of 0.00001 covers.
TEST(WholeRun, DoublingTheAreaHalvesLiftAndBothDrags) {
  ScratchDir a, b;
  a.write("w.ccl", ellipticdeck(10.0, false, 7));
  b.write("w.ccl", ellipticdeck(20.0, false, 7));
  const auto one = results(runvortlin(a.path(), "w.ccl\n"));
  const auto two = results(runvortlin(b.path(), "w.ccl\n"));
  EXPECT_NEAR(two.cl, one.cl / 2, 1e-5);
  EXPECT_NEAR(two.cd, one.cd / 2, 1e-5);
  EXPECT_NEAR(two.simplecd, one.simplecd / 2, 1e-5);
}

// A loading that is not symmetric: the symmetric one-call function would fit
// odd harmonics only and give another condition estimate and drag.
TEST(WholeRun, AnAsymmetricDeckUsesTheAsymmetricOneCallFunction) {
  ScratchDir dir;
  std::string deck = "SPAN 10\nSREF 15\nASYM\nLOADING\n";
  for (int k = 0; k < 9; ++k) {
    const double y = -4.0 + k;
    // The span is 10, so y / 5 is the cosine of theta. The factor 40 is four times the span, which
    // makes the coefficients to be recovered 0.02 and 0.004; at y = 0 the second sine vanishes and
    // the loading is 0.8.
    const double theta = std::acos(y / 5);
    deck += std::to_string(y) + " " +
            std::to_string(40 * (0.02 * std::sin(theta) + 0.004 * std::sin(2 * theta))) + "\n";
  }
  dir.write("roll.ccl", deck);
  const auto run = runvortlin(dir.path(), "roll.ccl\n");
  const auto r = results(run);
  ASSERT_EQ(r.conditions.size(), 2u);
  EXPECT_EQ(r.conditions[0], r.conditions[1]);
  EXPECT_EQ(r.cd, r.simplecd);
  const auto lines = crlflines(run.report);
  const auto table = std::find(lines.begin(), lines.end(), " Fourier Coefficients of Sine Series");
  // The search starts at the coefficient heading because the loading table above it also has a row
  // numbered 2. If the heading is absent, both searches end at the end of the lines and the
  // assertion fails.
  const auto second = std::find_if(table, lines.end(),
                                   [](const std::string& l) { return l.starts_with("   2   "); });
  ASSERT_NE(second, lines.end());
  EXPECT_GT(std::stod(second->substr(5)), 0.003) << "the second harmonic is fitted";
}

// The aspect ratio is 16 / 0, which gives infinity and the divide-by-zero flag; the zero load then
// leaves lift and drag undefined, which gives NaN and the invalid flag. The run still ends with
// status 0.
TEST(WholeRun, ZeroAreaAndZeroLoadGiveNotANumberAndBothNotes) {
  ScratchDir dir;
  dir.write("z.ccl", "SREF 0\nSPAN 4\nLOADING\n0.5 0\n1.0 0\n");
  const auto run = runvortlin(dir.path(), "z.ccl\n");
  const auto lines = crlflines(run.report);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "  CL=      NaN   CD=      NaN");
  EXPECT_EQ(lines.back(), "CD from the simple function=      NaN");
  // Five header records, the summary heading and the title come first, so the span record has
  // index 7.
  EXPECT_EQ(lines[7], " span=   4.00000000        area=   0.00000000        AR=         Infinity");
  EXPECT_EQ(run.errors,
            "Note: The following floating-point exceptions are signalling: IEEE_INVALID_FLAG "
            "IEEE_DIVIDE_BY_ZERO\n");
  EXPECT_EQ(run.status, 0);
}

struct NoTermsCase {
  const char* what;
  std::string deck;
};

void PrintTo(const NoTermsCase& c, std::ostream* os) { *os << c.what; }

class NoTerms : public testing::TestWithParam<NoTermsCase> {};

// The stop comes after the deck has been echoed, so the report has the heading of the loading
// table but no coefficients.
TEST_P(NoTerms, SaysSoAndStopsNormally) {
  ScratchDir dir;
  dir.write("d.ccl", GetParam().deck);
  const auto run = runvortlin(dir.path(), "d.ccl\n");
  const auto console = crlflines(run.console);
  ASSERT_GE(console.size(), 3u);
  EXPECT_EQ(console[console.size() - 3], " Input data has been read.");
  EXPECT_EQ(console[console.size() - 2],
            " There are no Fourier terms to fit: the deck gives no loading points");
  EXPECT_EQ(console.back(), " and no positive TERMS. Nothing was computed.");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.report.find("Fourier Coefficients"), std::string::npos);
  EXPECT_NE(run.report.find("             y           ccl          eta"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Decks, NoTerms,
    testing::Values(NoTermsCase{"no LOADING line", "TITLE nothing\nSPAN 3\n"},
                    NoTermsCase{"an empty table", "LOADING\n\n  \nnot a point\n"},
                    NoTermsCase{"a negative TERMS", "TERMS -3\nLOADING\n0 1\n1 0.5\n"}),
    [](const auto& info) {
      // The descriptions contain blanks, which GoogleTest does not accept in test names, so names
      // are chosen by position and must follow the order of the cases above.
      return std::string(info.index == 0   ? "NoLoading"
                         : info.index == 1 ? "EmptyTable"
                                           : "NegativeTerms");
    });

TEST(WholeRun, MoreThanAThousandPointsStopBeforeAnyFit) {
  ScratchDir dir;
  std::string deck = "SPAN 3000\nLOADING\n";
  // One point more than the table holds. The last station, 1000, lies inside the half span of
  // 1500, so only the count is out of range.
  for (int k = 0; k < 1001; ++k) deck += std::to_string(k) + " 1.0\n";
  dir.write("big.ccl", deck);
  const auto run = runvortlin(dir.path(), "big.ccl\n");
  const auto console = crlflines(run.console);
  ASSERT_GE(console.size(), 2u);
  EXPECT_EQ(console[console.size() - 2],
            " The loading table holds at most 1000 points; this deck has more.");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.console.find("Condition number="), std::string::npos);
  EXPECT_EQ(crlflines(run.report).size(), 5u) << "the report holds its header only";
}

TEST(WholeRun, ExactlyAThousandPointsAreFitted) {
  ScratchDir dir;
  std::string deck = "SPAN 3000\nTERMS 1000\nLOADING\n";
  // Stations run from 0.5 to 999.5, again inside the half span, and fill the table to its limit.
  // TERMS is given so that the size of the fit does not depend on the default.
  for (int k = 0; k < 1000; ++k) deck += std::to_string(k + 0.5) + " 1.0\n";
  dir.write("full.ccl", deck);
  const auto run = runvortlin(dir.path(), "full.ccl\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(crlflines(run.console).back(), " VortlinDrag has terminated successfully.");
}

}  // namespace
