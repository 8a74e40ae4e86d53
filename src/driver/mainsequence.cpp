#include "driver/mainsequence.hpp"

#include <limits>

#include "analysis/runarray.hpp"
#include "analysis/vortlindrag.hpp"
#include "deck/processcommands.hpp"
#include "driver/runend.hpp"
#include "records/records.hpp"
#include "report/programprocedures.hpp"

static_assert(std::numeric_limits<long double>::digits == 64,
              "lift and drag are carried in the 80-bit extended format");

namespace {

constexpr float pi = 3.1415927f;

void console(records::Units& units, std::string_view text) {
  units.write(records::consoleoutput, records::FreeRecord().text(text).str());
}

// The fits' contacts with the program: the condition line on the console and
// the run-time array rule.
vortlindrag::Context analysiscontext(records::Units& units) {
  vortlindrag::Context ctx;
  ctx.conditionrecord = [&units](float cond) {
    units.write(records::consoleoutput,
                records::FreeRecord().text("Condition number=").real(cond).str());
  };
  ctx.arrayfailure = runend::arrayfailure;
  ctx.kernel = vortlindrag::Kernel::fast;
  return ctx;
}

// A deck that the run cannot go on with: say why, and end the run.
void stoponunusabledeck(records::Units& units, vortlin::DeckOutcome outcome,
                        const vortlin::DeckRecord& deck) {
  if (outcome == vortlin::DeckOutcome::toomanypoints) {
    console(units, "The loading table holds at most 1000 points; this deck has more.");
    console(units, "Nothing was computed. Split the table or thin it out to 1000 points.");
    runend::datastop(2);
  }
  if (outcome != vortlin::DeckOutcome::read) {
    runend::arrayfailure(vortlindrag::ArrayFailure::outofmemory);
  }
  if (deck.nterms < 1) {
    console(units, "There are no Fourier terms to fit: the deck gives no loading points");
    console(units, "and no positive TERMS. Nothing was computed.");
    runend::normalstop();
  }
}

// CL = pi span^2 coeff(1) / sref, as ((span pi) span) coeff(1) / sref in
// extended precision, rounded once.
float liftcoefficient(const vortlin::DeckRecord& deck, float firstcoefficient) {
  const long double product =
      static_cast<long double>(deck.span) * pi * deck.span * firstcoefficient;
  return static_cast<float>(product / deck.sref);
}

float perarea(float drag, float sref) {
  return static_cast<float>(static_cast<long double>(drag) / sref);
}

void writeliftanddrag(records::Units& units, float cl, float cd) {
  std::string record;
  records::editA(record, "  CL=");
  records::editF(record, cl, 9, 5);
  records::editA(record, "   CD=");
  records::editF(record, cd, 9, 5);
  units.write(records::reportunit, record);
}

void writesimpledrag(records::Units& units, float cd) {
  std::string record;
  records::editA(record, "CD from the simple function=");
  records::editF(record, cd, 9, 5);
  units.write(records::reportunit, record);
}

}  // namespace

void mainsequence() {
  records::Units units;
  vortlin::DeckRecord deck;  // symloading is true from the start of the run
  programprocedures::welcome(units, records::deckunit, records::reportunit);
  const vortlin::DeckOutcome outcome = vortlin::processcommands(
      units, records::deckunit, records::reportunit, deck, runend::arrayfailure);
  stoponunusabledeck(units, outcome, deck);
  const vortlindrag::Context ctx = analysiscontext(units);

  std::vector<float> coeff;
  vortlindrag::makearray(coeff, deck.nterms, runend::arrayfailure);
  vortlindrag::computefouriercoefficients(deck.y, deck.ccl, deck.span, deck.symloading, coeff,
                                          ctx);
  programprocedures::printcoefficients(units, records::reportunit, deck.symloading, coeff);
  const float cl = liftcoefficient(deck, coeff[0]);
  float cd = perarea(vortlindrag::dragfromcoefficients(deck.symloading, coeff, deck.span, ctx),
                     deck.sref);
  writeliftanddrag(units, cl, cd);
  vortlindrag::releasearray(coeff);

  const float simpledrag =
      deck.symloading != 0
          ? vortlindrag::symmetricloadinginduceddrag(deck.y, deck.ccl, deck.span, deck.nterms, ctx)
          : vortlindrag::asymmetricloadinginduceddrag(deck.y, deck.ccl, deck.span, deck.nterms,
                                                      ctx);
  cd = perarea(simpledrag, deck.sref);
  writesimpledrag(units, cd);

  console(units, "File vortlin.out added to your directory.");
  console(units, "VortlinDrag has terminated successfully.");
  runend::normalstop();
}
