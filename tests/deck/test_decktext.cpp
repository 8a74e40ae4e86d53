// The deck writer: its text read back by the deck reader gives the record
// it was made from, every float to the bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "deck/processcommands.hpp"
#include "records/records.hpp"
#include "scratchdir.hpp"
#include "vortlin/deck.hpp"

namespace {

using vortlin::DeckRecord;

// Takes the text through a real file and the real reader into a fresh record, so nothing of the
// original record can leak into the result. The temporary stream is destroyed at the end of its
// statement, which flushes and closes the file before openread opens it.
DeckRecord readback(const std::string& text) {
  const vortlintest::ScratchDir dir;
  const std::string path = dir.slash() + "written deck.ccl";
  std::ofstream(path, std::ios::binary) << text;
  records::Units units;
  EXPECT_EQ(units.openread(records::deckunit, path), 0);
  DeckRecord deck;
  EXPECT_EQ(vortlin::readdeck(units, records::deckunit, deck, nullptr), vortlin::DeckOutcome::read);
  units.close(records::deckunit);
  return deck;
}

// A record's title is filled with blanks to the full deck line, so an expected title must be
// filled the same way to compare equal.
std::string padded(const std::string& text) {
  std::string title = text;
  title.resize(vortlin::decklinelength, ' ');
  return title;
}

// Bit patterns, because float equality takes -0.0 and 0.0 for the same value and would let a lost
// sign pass.
std::vector<std::uint32_t> bits(const std::vector<float>& values) {
  std::vector<std::uint32_t> all;
  for (const float value : values) all.push_back(std::bit_cast<std::uint32_t>(value));
  return all;
}

// One record to write and read back. y and ccl must be equally long, since the point count is
// taken from y alone.
struct Record {
  const char* name;
  std::string title;  // as the record holds it, before padding
  float sref, span;
  std::int32_t nterms, symloading;
  std::vector<float> y, ccl;
};

class DeckText : public testing::TestWithParam<Record> {};

TEST_P(DeckText, ReadsBackAsTheSameRecord) {
  const Record& given = GetParam();
  DeckRecord deck;
  deck.title = padded(given.title);
  deck.sref = given.sref;
  deck.span = given.span;
  deck.nterms = given.nterms;
  deck.symloading = given.symloading;
  deck.y = given.y;
  deck.ccl = given.ccl;
  deck.npts = static_cast<std::int32_t>(given.y.size());
  const DeckRecord read = readback(vortlin::decktext(deck));
  EXPECT_EQ(read.title, deck.title);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(read.sref), std::bit_cast<std::uint32_t>(deck.sref));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(read.span), std::bit_cast<std::uint32_t>(deck.span));
  // The reader replaces a TERMS of zero by twice the points, so the zero of BlankTitle survives
  // because that record has no points.
  EXPECT_EQ(read.nterms, deck.nterms);
  EXPECT_EQ(read.symloading, deck.symloading);
  EXPECT_EQ(read.npts, deck.npts);
  EXPECT_EQ(bits(read.y), bits(deck.y));
  EXPECT_EQ(bits(read.ccl), bits(deck.ccl));
}

// Values whose shortest text is long (a third, pi), both free forms (below
// 0.1 and above 1e9 in exponent form), negative loads, signed and plain zero,
// the smallest normal and the largest float.
INSTANTIATE_TEST_SUITE_P(
    Records, DeckText,
    testing::Values(
        Record{"Symmetric", " Tapered wing, 5 deg", 13.5f, 9.0f, 3, 1, {0.2f, 1.0f / 3.0f, 4.4999995f},
               {0.6327f, 3.1415927f, 0.0123456789f}},
        Record{"Asymmetric", " Rolling wing", 15.0f, 10.0f, 6, 0, {-4.9f, -0.001f, 0.0f, 4.9f},
               {0.1f, -0.25f, -0.0f, 1e-30f}},
        Record{"ExponentForms", " x", 1.17549435e-38f, 3.40282347e+38f, 80, 1, {1e-7f, 2.5e9f},
               {-7.0e-5f, 123456789.0f}},
        Record{"BlankTitle", "", 1.0f, 1.0f, 0, 1, {}, {}},
        Record{"TitleIndented", "    indented, with  two blanks", 2.0f, 4.0f, 2, 1, {0.5f}, {0.25f}}),
    [](const testing::TestParamInfo<Record>& info) { return std::string(info.param.name); });

// Here the record does not come back unchanged: a blank has to part the keyword from the title,
// and the reader counts that blank as the title's first column.
TEST(DeckText, ATitleWithoutALeadingBlankGetsTheOneTheReaderKeeps) {
  DeckRecord deck;
  deck.title = padded("Flap");
  EXPECT_EQ(readback(vortlin::decktext(deck)).title, padded(" Flap"));
}

TEST(DeckText, WritesTheCommandsAUserReads) {
  DeckRecord deck;
  deck.title = padded(" Rectangular wing");
  deck.sref = 13.5f;
  deck.span = 9.0f;
  deck.nterms = 2;
  deck.symloading = 0;
  deck.y = {-2.25f, 2.25f};
  // 0.5 is written in fixed form, while 0.05 lies below 0.1 and takes the exponent form. Its nine
  // digits show the nearest float, 5.00000007E-02, and not the decimal typed here.
  deck.ccl = {0.5f, 0.05f};
  deck.npts = 2;
  EXPECT_EQ(vortlin::decktext(deck),
            "TITLE Rectangular wing\n"
            "SREF 13.5000000\n"
            "SPAN 9.00000000\n"
            "TERMS 2\n"
            "ASYM\n"
            "LOADING\n"
            " -2.25000000      0.500000000    \n"
            "  2.25000000       5.00000007E-02\n");
}

}  // namespace
