/*
 * Feeds decks to the deck interpreter and checks the resulting record, the summary's exact bytes,
 * the console line and the outcome. Most tests go through DeckTest::run, which opens a deck file
 * and two capture files on record units, calls readinput and reads the captures back once the
 * units are gone. Parameterised suites send fixture decks, short inline decks and different line
 * ends down that same path. The tests near the end call readdeck directly, to show what the
 * reading does without the console line, the summary and the closing of the deck.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "deck/processcommands.hpp"
#include "driver/mainsequence.hpp"
#include "records/records.hpp"
#include "scratchdir.hpp"

namespace {

namespace fs = std::filesystem;
using vortlin::DeckOutcome;
using vortlin::DeckRecord;

// The heading and the column line stand without line ends because crlfrecords adds them; the
// console line below carries its own, as it is compared alone.
const std::string heading = " Summary of Input Data";
const std::string columns = "             y           ccl          eta";
const std::string consoleline = " Input data has been read.\r\n";

// Binary mode keeps CR LF pairs as they are in the file. A file that cannot be opened gives an
// empty string, the same as an empty file.
std::string readfile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream closes when the function returns, so the bytes are in the file before a unit opens
// it.
void writefile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Every line gets its CR LF, the last one too, because the expected reports end with a terminated
// record.
std::string crlfrecords(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// One blank goes before the 132 title columns, which makes 133. A title of " Ends" therefore shows
// two blanks before the word: this one and the one kept from the TITLE line.
std::string titlerecord(const std::string& title) {
  std::string record = " " + title;
  record.resize(133, ' ');
  return record;
}

// The title a deck has when no TITLE command gave it text: blanks over the full width, not an
// empty string.
std::string blanktitle() { return std::string(132, ' '); }

// Fills to the 132 columns a title holds in the record. resize would also cut a longer text, so
// expected titles have to fit.
std::string padded(const std::string& text) {
  std::string title = text;
  title.resize(132, ' ');
  return title;
}

// The run's reading of a deck file (the deck interpreter, then the console
// line and the summary), with the report and the console captured in files.
struct DeckRun {
  DeckOutcome outcome = DeckOutcome::read;
  DeckRecord deck;
  std::string report;
  std::string console;
  // Whether readinput itself disconnected the deck unit, and not merely the end of the units'
  // life.
  bool deckclosed = false;
};

// gtest builds a new fixture object for every test, so each one works in a scratch directory of
// its own.
class DeckTest : public ::testing::Test {
protected:
  // The name is fixed, so a second call within one test overwrites the first deck.
  fs::path deckpath(const std::string& bytes) {
    const fs::path path = dir_ / "deck.ccl";
    writefile(path, bytes);
    return path;
  }

  // start is the record as it stands before the reading; a test passes a filled one to see which
  // fields are reset and which survive.
  DeckRun run(const fs::path& deckfile, DeckRecord start = {}) {
    DeckRun result;
    result.deck = std::move(start);
    {
      // The units live in this inner block so that they are destroyed before the report and
      // console files are read back below.
      records::Units units;
      EXPECT_EQ(units.openread(records::deckunit, deckfile.string()), 0);
      EXPECT_EQ(units.openreplace(records::reportunit, (dir_ / "report.out").string()), 0);
      EXPECT_EQ(units.openreplace(records::consoleoutput, (dir_ / "console.txt").string()), 0);
      result.outcome = vortlinrun::readinput(units, result.deck, nullptr);
      // Has to be asked while the units still exist, hence inside the block.
      result.deckclosed = !units.isconnected(records::deckunit);
    }
    result.report = readfile(dir_ / "report.out");
    result.console = readfile(dir_ / "console.txt");
    return result;
  }

  DeckRun runtext(const std::string& bytes, DeckRecord start = {}) {
    return run(deckpath(bytes), std::move(start));
  }

  // dir_ is a reference obtained from scratch_, and members are initialised in the order of
  // declaration, so scratch_ must stay first.
  vortlintest::ScratchDir scratch_;
  const fs::path& dir_ = scratch_.path();
};

const fs::path fixtures = VORTLIN_FIXTURES;

// A deck of the deck reader's own, or else one of the whole-run reference
// decks, which sit beside their expected outputs.
fs::path deckfile(const std::string& name) {
  // A deck in the decks directory wins over a reference deck of the same name. If neither exists,
  // the golden path is returned and the check of openread in run reports the failure.
  const fs::path own = fixtures / "decks" / (name + ".ccl");
  return fs::exists(own) ? own : fixtures / "golden" / name / (name + ".ccl");
}

fs::path summaryfile(const std::string& name) {
  return fixtures / "summaries" / (name + ".summary");
}

// Compares the floats exactly, without a tolerance: the reader must round a decimal to the same
// float as the compiler does for the literal. Comparing whole vectors also catches surplus entries
// beyond npts.
void expectpoints(const DeckRecord& deck, const std::vector<float>& y,
                  const std::vector<float>& ccl) {
  EXPECT_EQ(deck.npts, static_cast<std::int32_t>(y.size()));
  EXPECT_EQ(deck.y, y);
  EXPECT_EQ(deck.ccl, ccl);
}

// --- Whole decks: the summary bytes, known from reference runs or by hand ---

class SummaryOfDeck : public DeckTest, public ::testing::WithParamInterface<const char*> {};

// The whole report is compared byte for byte, so a changed blank, digit or line end fails here.
// The vectors must be as long as npts, with no spare room left at their ends.
TEST_P(SummaryOfDeck, WritesTheExpectedSummaryAndConsoleLine) {
  const std::string name = GetParam();
  const DeckRun result = run(deckfile(name));
  EXPECT_EQ(result.outcome, DeckOutcome::read);
  EXPECT_TRUE(result.deckclosed);
  EXPECT_EQ(result.console, consoleline);
  EXPECT_EQ(result.report, readfile(summaryfile(name)));
  EXPECT_EQ(result.deck.y.size(), static_cast<std::size_t>(result.deck.npts));
  EXPECT_EQ(result.deck.ccl.size(), static_cast<std::size_t>(result.deck.npts));
}

// Each name serves twice, as the deck's file name and as the summary's, so a new entry needs both
// files.
INSTANTIATE_TEST_SUITE_P(Decks, SummaryOfDeck,
                         ::testing::Values("long_line_over_132", "fortran_numbers",
                                           "asym_plus_minus_pairs_ok", "sref_zero",
                                           "station_at_tip", "rect_ar6_cos20", "keywords_any_case",
                                           "settings_kept_and_replaced", "table_lines"));

TEST_F(DeckTest, KeywordsInAnyCaseAreCommandsAndTheTitleKeepsItsCase) {
  const DeckRun result = run(deckfile("keywords_any_case"));
  EXPECT_EQ(result.deck.title, padded("  My Own Case Title"));
  EXPECT_EQ(result.deck.sref, 20.0f);
  EXPECT_EQ(result.deck.span, 10.0f);
  EXPECT_EQ(result.deck.nterms, 7);
  EXPECT_EQ(result.deck.symloading, 0);
  expectpoints(result.deck, {0.0f, 1.0f}, {2.0f, 1.5f});
}

TEST_F(DeckTest, UnreadableSettingsAreKeptAndTheLastReadableWins) {
  const DeckRun result = run(deckfile("settings_kept_and_replaced"));
  EXPECT_EQ(result.deck.title, blanktitle());
  EXPECT_EQ(result.deck.sref, 1.0f);
  EXPECT_EQ(result.deck.span, 2.0f);
  EXPECT_EQ(result.deck.nterms, 6);  // TERMS 3.0 is no integer: twice the points
  EXPECT_EQ(result.deck.symloading, 1);
  expectpoints(result.deck, {0.0f, 0.5f, 1.0f}, {1.0f, 0.75f, 0.0f});
}

TEST_F(DeckTest, TableLinesGivePointsOnlyWithTwoReadableNumbers) {
  const DeckRun result = run(deckfile("table_lines"));
  // Kept: a third word, a comma and a blank, repeat counts, and the last
  // line without a terminator. Skipped: a single word, a comma joining two
  // numbers, a word, keywords, null values, a tab inside a word, blank lines.
  expectpoints(result.deck, {1.0f, 3.0f, 1.5f, 7.0f}, {2.0f, 4.0f, 2.5f, 8.0f});
  EXPECT_EQ(result.deck.symloading, 1);
  EXPECT_EQ(result.deck.span, 1.0f);
  // No TERMS took effect, so the count is twice the points kept: 2 * 4 = 8. Skipped lines do not
  // count towards it.
  EXPECT_EQ(result.deck.nterms, 8);
}

TEST_F(DeckTest, LinesAreCutAtColumn132) {
  const DeckRun result = run(deckfile("long_line_over_132"));
  // The cut comes before the number is read, so the digits past the column are lost and the rest
  // is still a valid span.
  EXPECT_EQ(result.deck.span, 10.0f);  // "10.0999" crosses column 132
  EXPECT_EQ(result.deck.title.size(), 132u);
  EXPECT_EQ(result.deck.title.substr(0, 12), " Long title ");
  EXPECT_EQ(result.deck.title.substr(127), "     ");
  // A second word beyond column 132 is no word: that line gives no point.
  expectpoints(result.deck, {0.0f, 1.0f, 2.0f, 3.0f, 4.0f},
               {2.0f, 1.959592f, 1.83303f, 1.6f, 1.2f});
}

TEST_F(DeckTest, NumbersInEveryFreeFormStyle) {
  const DeckRun result = run(deckfile("fortran_numbers"));
  EXPECT_EQ(result.deck.span, 30.0f);
  EXPECT_EQ(result.deck.sref, 30.0f);
  EXPECT_EQ(result.deck.nterms, 16);
  expectpoints(result.deck, {1.5e-3f, 0.5f, 3.0f, 6.0f, 9.0f, 12.0f, 13.5f, 14.790199f},
               {6.0f, 5.996666f, 5.878775f, 5.499091f, 4.8f, 3.6f, 2.615339f, 1.0f});
}

// --- Small decks: the deck record ---

struct RecordCase {
  // The name becomes the test's suffix, so it must be unique and made of letters and digits. The
  // title is given without its filling, which FillsTheRecord adds.
  const char* name;
  const char* deck;
  std::string title;
  float sref;
  float span;
  std::int32_t nterms;
  std::int32_t symloading;
  std::int32_t npts;
};

// gtest finds this by argument-dependent lookup and then prints the case's name in a failure
// message in place of the object's raw bytes.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class DeckRecordOf : public DeckTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(DeckRecordOf, FillsTheRecord) {
  const RecordCase& c = GetParam();
  const DeckRun result = runtext(c.deck);
  EXPECT_EQ(result.outcome, DeckOutcome::read);
  EXPECT_EQ(result.deck.title, padded(c.title));
  EXPECT_EQ(result.deck.sref, c.sref);
  EXPECT_EQ(result.deck.span, c.span);
  EXPECT_EQ(result.deck.nterms, c.nterms);
  EXPECT_EQ(result.deck.symloading, c.symloading);
  EXPECT_EQ(result.deck.npts, c.npts);
  EXPECT_EQ(result.deck.y.size(), static_cast<std::size_t>(c.npts));
  EXPECT_EQ(result.deck.ccl.size(), static_cast<std::size_t>(c.npts));
}

// 1e39 lies beyond the largest float, about 3.4e38; the area then becomes infinity and is not
// refused as unreadable.
const float inf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Decks, DeckRecordOf,
    ::testing::Values(
        RecordCase{"OnlyLoading", "LOADING\n0 1\n1 2\n", "", 1.0f, 1.0f, 4, 1, 2},
        RecordCase{"EmptyDeck", "", "", 1.0f, 1.0f, 0, 1, 0},
        RecordCase{"NoLoadingLine", "SPAN 3\n0 1\n1 2\n", "", 1.0f, 3.0f, 0, 1, 0},
        RecordCase{"TermsZeroIsAbsent", "TERMS 0\nLOADING\n0 1\n", "", 1.0f, 1.0f, 2, 1, 1},
        RecordCase{"NegativeTermsKept", "TERMS -3\nLOADING\n0 1\n", "", 1.0f, 1.0f, -3, 1, 1},
        RecordCase{"UnreadableTermsKeepEarlier", "TERMS 5\nTERMS 2.5\nTERMS x\nTERMS\nTERMS ,\n",
                   "", 1.0f, 1.0f, 5, 1, 0},
        RecordCase{"ThirdWordNotLookedAt", "TERMS 5 9\nSPAN 2 x\n", "", 1.0f, 2.0f, 5, 1, 0},
        RecordCase{"NullValuesKeepTheSpan", "SPAN 3\nSPAN 2*\nSPAN ,4\nSPAN /\n", "", 1.0f, 3.0f, 0,
                   1, 0},
        RecordCase{"RepeatCountSpan", "SPAN 2*4.5\n", "", 1.0f, 4.5f, 0, 1, 0},
        RecordCase{"CommaEndsTheValue", "SREF 7.5,8\n", "", 7.5f, 1.0f, 0, 1, 0},
        RecordCase{"HugeArea", "SREF 1e39\n", "", inf, 1.0f, 0, 1, 0},
        RecordCase{"TitleAloneIsBlank", "TITLE first\nTITLE\n", "", 1.0f, 1.0f, 0, 1, 0},
        RecordCase{"TitleKeepsLeadingBlanks", "TITLE   Three Blanks  \n", "   Three Blanks", 1.0f,
                   1.0f, 0, 1, 0},
        RecordCase{"TitleAfterIndentedKeyword", "   title x y\n", " x y", 1.0f, 1.0f, 0, 1, 0},
        RecordCase{"ProseStartingWithTitle", "Title of the prose line\n", " of the prose line",
                   1.0f, 1.0f, 0, 1, 0},
        RecordCase{"TitleWithColonIsNoCommand", "TITLE: not a title\n", "", 1.0f, 1.0f, 0, 1, 0},
        RecordCase{"TitleJoinedByTabIsNoCommand", "TITLE\tTabbed\n", "", 1.0f, 1.0f, 0, 1, 0},
        RecordCase{"TitleKeepsTabs", "TITLE a\tb\n", " a\tb", 1.0f, 1.0f, 0, 1, 0},
        RecordCase{"AsymWithWords", "asym metric words\n", "", 1.0f, 1.0f, 0, 0, 0},
        RecordCase{"AsymmetricIsNoKeyword", "ASYMMETRIC\n", "", 1.0f, 1.0f, 0, 1, 0},
        RecordCase{"ProseStartingWithLoading", "Loading data follows\n1 2\n", "", 1.0f, 1.0f, 2, 1,
                   1},
        RecordCase{"LoadingTableWord", "LOADINGTABLE\n1 2\n", "", 1.0f, 1.0f, 2, 1, 1},
        RecordCase{"AsymAfterLoadingIsNoCommand", "LOADING\nASYM\n1 2\n", "", 1.0f, 1.0f, 2, 1, 1},
        RecordCase{"KeywordsAfterLoadingAreSkipped", "LOADING\nTITLE late\nSPAN 4\nTERMS 3\n", "",
                   1.0f, 1.0f, 0, 1, 0},
        RecordCase{"TwoNumbersBeforeLoadingChangeNothing", "12.5 7.5\nSPAN 2\n", "", 1.0f, 2.0f, 0,
                   1, 0},
        RecordCase{"OnlyBlankOrUnreadableTableLines", "TERMS 4\nLOADING\n\n   \nx y\n1\n", "", 1.0f,
                   1.0f, 4, 1, 0}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// The reader resets title, area, span and terms before the first line but not symloading. A record
// used again after an ASYM deck thus stays asymmetric unless the caller resets the flag.
TEST_F(DeckTest, StartingValuesAreSetButTheSymmetryFlagIsNot) {
  DeckRecord start;
  start.title = "left over";
  start.sref = 5.0f;
  start.span = 6.0f;
  start.nterms = 9;
  start.symloading = 0;  // an earlier ASYM
  const DeckRun result = runtext("LOADING\n1 2\n", std::move(start));
  EXPECT_EQ(result.deck.title, blanktitle());
  EXPECT_EQ(result.deck.sref, 1.0f);
  EXPECT_EQ(result.deck.span, 1.0f);
  EXPECT_EQ(result.deck.nterms, 2);
  EXPECT_EQ(result.deck.symloading, 0);
}

// In "3 four" the first number is readable, yet it must not enter y: otherwise y and ccl would no
// longer pair up, and 5 would get the wrong load.
TEST_F(DeckTest, BadPointDoesNotTakeAPlace) {
  const DeckRun result = runtext("LOADING\n1 2\n3 four\n5 6\n");
  expectpoints(result.deck, {1.0f, 5.0f}, {2.0f, 6.0f});
}

// --- Line ends ---

class LineEnds : public DeckTest,
                 public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(LineEnds, ReadAlike) {
  const std::vector<std::string> lines = {"TITLE Ends", "SPAN 2.0", "",
                                          "LOADING",    "0.0 1.0",  "1.0 0.5"};
  const auto [between, last] = GetParam();
  std::string bytes;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    bytes += lines[k];
    // The last line gets its own ending. With an empty one, "1.0 0.5" is ended by the end of the
    // file alone and must still give the second point.
    bytes += k + 1 < lines.size() ? between : last;
  }
  const DeckRun result = runtext(bytes);
  // The span 2 over the default area 1 gives AR = 2 * 2 / 1 = 4. The eta column is y divided by
  // the span as printed, so y = 1 gives 0.5.
  EXPECT_EQ(
      result.report,
      crlfrecords({heading, titlerecord(" Ends"),
                   " span=   2.00000000        area=   1.00000000        AR=   4.00000000    ",
                   columns, "   1      0.00000      1.00000      0.00000",
                   "   2      1.00000      0.50000      0.50000"}));
}

// Three terminators, each with and without an end on the last line. The blank line in the deck
// puts two terminators next to each other in all six.
INSTANTIATE_TEST_SUITE_P(Terminators, LineEnds,
                         ::testing::Values(std::pair{"\n", "\n"}, std::pair{"\r\n", "\r\n"},
                                           std::pair{"\r", "\r"}, std::pair{"\n", ""},
                                           std::pair{"\r\n", ""}, std::pair{"\r", ""}));

// --- The summary's arithmetic ---

TEST_F(DeckTest, AspectRatioKeepsTheProductExact) {
  // In single precision span*span/sref would give 0.403333545.
  const DeckRun result = runtext("SPAN 1.10000026\nSREF 3\nLOADING\n0.0 1.0\n");
  // The exact quotient is about 0.4033335257, between two neighbouring floats and nearer the
  // lower. Rounding the square to single precision first moves it up far enough to reach the upper
  // one.
  EXPECT_EQ(
      result.report,
      crlfrecords({heading, titlerecord(""),
                   " span=   1.10000026        area=   3.00000000        AR=  0.403333515    ",
                   columns, "   1      0.00000      1.00000      0.00000"}));
}

// A zero span is not refused: 1/0 prints as Infinity, 0/0 as NaN, and both rows are still written.
TEST_F(DeckTest, ZeroSpanGivesInfiniteAndUndefinedEta) {
  const DeckRun result = runtext("SPAN 0\nLOADING\n1 2\n0 3\n");
  EXPECT_EQ(
      result.report,
      crlfrecords({heading, titlerecord(""),
                   " span=   0.00000000        area=   1.00000000        AR=   0.00000000    ",
                   columns, "   1      1.00000      2.00000     Infinity",
                   "   2      0.00000      3.00000          NaN"}));
}

TEST_F(DeckTest, WithoutPointsTheSummaryEndsAtTheHeading) {
  const DeckRun result = runtext("TITLE none\nLOADING\n\n");
  EXPECT_EQ(
      result.report,
      crlfrecords({heading, titlerecord(" none"),
                   " span=   1.00000000        area=   1.00000000        AR=   1.00000000    ",
                   columns}));
  EXPECT_EQ(result.console, consoleline);
}

// --- The table's room ---

std::string pointsdeck(int count) {
  // Point k has y = k, so a misplaced point shows in its value. An unreadable line follows every
  // hundredth point: 1000 points then take 1010 table lines, which a limit counting lines instead
  // of points would not accept.
  std::ostringstream deck;
  deck << "LOADING\n";
  for (int k = 1; k <= count; ++k) {
    deck << k << ".0 0.5\n";
    if (k % 100 == 0) deck << "not a point\n";
  }
  return deck.str();
}

TEST_F(DeckTest, TableHoldsExactlyAThousandPoints) {
  // The table is full when the unreadable line and the blank one arrive. Neither is a point, so
  // they must not count as an overflow.
  const DeckRun result = runtext(pointsdeck(1000) + "x 1\n\n");
  EXPECT_EQ(result.outcome, DeckOutcome::read);
  ASSERT_EQ(result.deck.npts, 1000);
  EXPECT_EQ(result.deck.y[999], 1000.0f);
  EXPECT_EQ(result.deck.nterms, 2000);
  EXPECT_EQ(result.console, consoleline);
  const std::string lastrow = "1000   1000.00000      0.50000   1000.00000\r\n";
  // Guards the subtraction below: the sizes are unsigned, and a report shorter than the row would
  // wrap round to a huge offset.
  ASSERT_GE(result.report.size(), lastrow.size());
  EXPECT_EQ(result.report.substr(result.report.size() - lastrow.size()), lastrow);
}

// On overflow the first thousand points stay in the record and the deck is closed, but neither the
// summary nor the console line is written.
TEST_F(DeckTest, ThePointBeyondAThousandStopsTheReading) {
  const DeckRun result = runtext(pointsdeck(1001));
  EXPECT_EQ(result.outcome, DeckOutcome::toomanypoints);
  EXPECT_TRUE(result.deckclosed);
  EXPECT_EQ(result.deck.npts, 1000);
  EXPECT_EQ(result.deck.y.size(), 1000u);
  EXPECT_EQ(result.deck.y[999], 1000.0f);
  EXPECT_EQ(result.report, "");
  EXPECT_EQ(result.console, "");
}

// --- The seam without console and report ---

TEST_F(DeckTest, ReaddeckWritesNothingAndLeavesTheDeckOpen) {
  records::Units units;
  ASSERT_EQ(units.openread(records::deckunit, deckpath("SREF 2\nLOADING\n1 2\n3 4\n").string()), 0);
  DeckRecord deck;
  EXPECT_EQ(vortlin::readdeck(units, records::deckunit, deck, nullptr), DeckOutcome::read);
  // Closing belongs to readinput; a caller of readdeck has to close the unit itself.
  EXPECT_TRUE(units.isconnected(records::deckunit));
  EXPECT_EQ(deck.sref, 2.0f);
  EXPECT_EQ(deck.nterms, 4);  // the TERMS rule is part of the reading
  expectpoints(deck, {1.0f, 3.0f}, {2.0f, 4.0f});
}

TEST_F(DeckTest, AChannelThatGivesNoRecordEndsTheDeck) {
  // An unconnected unit fails every read: the reading must still end.
  records::Units units;
  DeckRecord deck;
  constexpr int nodeck = 3;
  // A failed read counts as the end of the deck, so the outcome is that of an empty deck and not
  // an error.
  EXPECT_EQ(vortlin::readdeck(units, nodeck, deck, nullptr), DeckOutcome::read);
  EXPECT_EQ(deck.npts, 0);
  EXPECT_TRUE(deck.y.empty());
}

}  // namespace
