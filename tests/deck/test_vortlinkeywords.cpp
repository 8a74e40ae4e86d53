/*
 * Checks how a deck line is cut into words and how a word is turned into a keyword code. The
 * keyword table, the case folding and the line splitter are each tested by direct calls on
 * in-memory text. Two of the tests are table-driven: a case struct carries input and expected
 * result, and a PrintTo overload makes a failing case readable. Word positions are columns counted
 * from 1 with both ends included, and code 0 means that the word is no keyword.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "deck/vortlinkeywords.hpp"

namespace {

using vortlinkeywords::parseline;
using vortlinkeywords::testkeyword;

TEST(Dict, HoldsTheSixKeywordsInCodeOrder) {
  const std::array<std::string, 6> expected = {"TITLE  ", "SREF   ", "SPAN   ",
                                               "TERMS  ", "LOADING", "ASYM   "};
  // The code is the index plus one: dict[0] is TITLE and testkeyword gives 1 for it. Entries are
  // filled with blanks to seven characters, the length of LOADING.
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(vortlinkeywords::dict[k], expected[k]);
    EXPECT_EQ(vortlinkeywords::dict[k].size(), 7u);
  }
}

struct KeywordCase {
  std::string word;
  std::int32_t code;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of KeywordCase. The quotes make blank and empty words visible.
void PrintTo(const KeywordCase& c, std::ostream* os) { *os << '"' << c.word << '"'; }

class TestKeyword : public ::testing::TestWithParam<KeywordCase> {};

TEST_P(TestKeyword, GivesTheCodeOfTheWord) {
  const KeywordCase& c = GetParam();
  EXPECT_EQ(testkeyword(c.word), c.code);
  // Padded with blanks to the 132-character word the interpreter passes.
  std::string padded = c.word;
  padded.resize(132, ' ');
  EXPECT_EQ(testkeyword(padded), c.code);
}

// The expected codes agree with a case-blind comparison of the first seven characters, blanks
// included. LOADINGTABLE begins with the full LOADING and gives 5, while TITLES differs from
// "TITLE  " in the sixth character and gives 0. A tab does not count as a blank, so "SPAN\t" gives
// 0.
INSTANTIATE_TEST_SUITE_P(
    Words, TestKeyword,
    ::testing::Values(KeywordCase{"TITLE", 1}, KeywordCase{"sref", 2}, KeywordCase{"span", 3},
                      KeywordCase{"Terms", 4}, KeywordCase{"Loading", 5},
                      KeywordCase{"LOADINGTABLE", 5}, KeywordCase{"loading_table", 5},
                      KeywordCase{"LOADINGS", 5}, KeywordCase{"aSyM", 6}, KeywordCase{"LOAD", 0},
                      KeywordCase{"TITLE:", 0}, KeywordCase{"TITLES", 0}, KeywordCase{"SPAN=", 0},
                      KeywordCase{"ASYMMETRIC", 0}, KeywordCase{"", 0}, KeywordCase{"       ", 0},
                      KeywordCase{"SPAN\t", 0}, KeywordCase{"LOADIN", 0},
                      KeywordCase{"L0ADING", 0}));

TEST(Upcase, ChangesOnlyTheLettersAToZ) {
  std::string all;
  for (int code = 0; code < 256; ++code) all.push_back(static_cast<char>(code));
  vortlinkeywords::upcase(all);
  for (int code = 0; code < 256; ++code) {
    // Codes 97 to 122 are a to z in ASCII; 97 becomes 65, which is A.
    const int expected = (code >= 97 && code <= 122) ? code - 32 : code;
    // The cast back to unsigned char is needed where char is signed, since code 200 would
    // otherwise compare as -56.
    EXPECT_EQ(static_cast<unsigned char>(all[static_cast<std::size_t>(code)]), expected)
        << "code " << code;
  }
}

TEST(Upcase, WorksInPlaceOnAnyText) {
  std::string text = "z{ Title 12_`ab~";
  vortlinkeywords::upcase(text);
  EXPECT_EQ(text, "Z{ TITLE 12_`AB~");
  std::array<char, 3> span = {'a', 'B', 'c'};
  vortlinkeywords::upcase(span);
  EXPECT_EQ(std::string(span.begin(), span.end()), "ABC");
}

// Fills the arrays before a call. No column can be negative, so an element that still holds this
// value was not written.
constexpr std::int32_t untouched = -99;

struct ParseCase {
  std::string line;
  std::size_t capacity;
  std::int32_t nwords;
  std::vector<std::int32_t> istart;  // the arrays after the call, all elements
  std::vector<std::int32_t> iend;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << '"' << c.line << "\" capacity " << c.capacity;
}

class ParseLine : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseLine, FindsTheWordsColumns) {
  const ParseCase& c = GetParam();
  std::vector<std::int32_t> istart(c.capacity, untouched);
  std::vector<std::int32_t> iend(c.capacity, untouched);
  std::int32_t nwords = untouched;
  parseline(c.line, nwords, istart, iend);
  EXPECT_EQ(nwords, c.nwords);
  EXPECT_EQ(istart, c.istart);
  EXPECT_EQ(iend, c.iend);
}

std::string padded(std::string text, std::size_t length) {
  text.resize(length, ' ');
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseLine,
    ::testing::Values(
        ParseCase{"  SPAN   30.0  ", 2, 2, {3, 10}, {6, 13}},
        ParseCase{"", 2, 0, {untouched, untouched}, {untouched, untouched}},
        ParseCase{"      ", 2, 0, {untouched, untouched}, {untouched, untouched}},
        // Four words, room for two: the count tells that more were there.
        ParseCase{"a b c d", 2, 3, {1, 3}, {1, 3}},
        // Exactly as many words as room: no count beyond it.
        ParseCase{"ab cd", 2, 2, {1, 4}, {2, 5}},
        ParseCase{"ab cd  ", 4, 2, {1, 4, untouched, untouched}, {2, 5, untouched, untouched}},
        // The tab belongs to the word.
        ParseCase{"1.0\t2.0 3.0", 2, 2, {1, 9}, {7, 11}},
        ParseCase{"\tx", 2, 1, {1, untouched}, {2, untouched}},
        // Control characters and bytes above 127 are word characters too.
        ParseCase{"\x01 \xe9t\xff", 2, 2, {1, 3}, {1, 5}},
        // Trailing blanks up to the full line length do not count.
        ParseCase{padded("  SPAN", 132), 2, 1, {3, untouched}, {6, untouched}},
        ParseCase{padded("", 131) + "x", 2, 1, {132, untouched}, {132, untouched}},
        // No room at all: the first word is counted but not stored.
        ParseCase{"word", 0, 1, {}, {}}));

// With room for three starts but two ends, the third word is counted and neither array receives
// it, so istart[2] keeps its fill value.
TEST(ParseLine, CapacityIsTheSmallerArray) {
  std::array<std::int32_t, 3> istart{untouched, untouched, untouched};
  std::array<std::int32_t, 2> iend{untouched, untouched};
  std::int32_t nwords = 0;
  parseline("a b c", nwords, istart, iend);
  EXPECT_EQ(nwords, 3);
  EXPECT_EQ(istart, (std::array<std::int32_t, 3>{1, 3, untouched}));
  EXPECT_EQ(iend, (std::array<std::int32_t, 2>{1, 3}));
}

}  // namespace
