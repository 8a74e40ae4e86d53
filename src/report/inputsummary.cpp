/*
 * Echoes a deck into the report as headings, a line of overall dimensions and a numbered table of
 * its loading points. The derived figures, aspect ratio and eta, are computed here from the deck's
 * values as the records are built.
 */
#include "report/inputsummary.hpp"

#include <cstdint>
#include <string>

#include "base/operand.hpp"

namespace programprocedures {

namespace {

using vortlin::DeckRecord;

// The deck's values enter the arithmetic through base::operand, and a
// station divided through base::dividedby, so that a subnormal one raises
// the denormal flag by the values alone (base/operand.hpp).
std::string pointrow(std::int32_t i, float y, float ccl, float span) {
  // eta is the station as a fraction of the span: y = 2.5 with span 10 gives 0.25.
  const float eta = static_cast<float>(base::dividedby(y, base::operand(span)));
  std::string row;
  records::editI(row, i, 4);
  records::editF(row, y, 13, 5);
  records::editF(row, ccl, 13, 5);
  records::editF(row, eta, 13, 5);
  return row;
}

}  // namespace

float aspectratio(const DeckRecord& deck) {
  // With span 10 and area 20 this gives 100 / 20 = 5.
  const long double span = base::operand(deck.span);
  return static_cast<float>(span * span / base::operand(deck.sref));
}

void writeinputsummary(records::Units& units, int outunit, const DeckRecord& deck) {
  units.write(outunit, records::FreeRecord().text("Summary of Input Data").str());
  units.write(outunit, records::FreeRecord().text(deck.title).str());
  units.write(outunit, records::FreeRecord()
                           .text("span=")
                           .real(deck.span)
                           .text("   area=")
                           .real(deck.sref)
                           .text("   AR=")
                           .real(aspectratio(deck))
                           .str());
  units.write(outunit,
              records::FreeRecord().text("            y           ccl          eta").str());
  // Rows count from 1 and the arrays from 0, so y and ccl must hold at least npts values; npts
  // below 1 writes no row.
  for (std::int32_t i = 1; i <= deck.npts; ++i) {
    const auto k = static_cast<std::size_t>(i - 1);
    units.write(outunit, pointrow(i, deck.y[k], deck.ccl[k], deck.span));
  }
}

}  // namespace programprocedures
