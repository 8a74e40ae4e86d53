#include "driver/mainsequence.hpp"

#include <omp.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <span>
#include <thread>
#include <vector>

#include "analysis/floatingflags.hpp"
#include "analysis/runarray.hpp"
#include "deck/processcommands.hpp"
#include "driver/runend.hpp"
#include "records/records.hpp"
#include "report/programprocedures.hpp"
#include "vortlin/vortlindrag.hpp"

static_assert(std::numeric_limits<long double>::digits == 64,
              "lift and drag are carried in the 80-bit extended format");

namespace {

namespace floatingflags = vortlindrag::floatingflags;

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

// What a fit run beside another held back: its condition records, whether
// an array could not be had, and the floating-point flags it raised.
struct HeldFit {
  std::vector<float> conditions;
  bool arraysmissing = false;
  std::uint32_t flags = 0;
};

vortlindrag::Context holdingcontext(HeldFit& held, int threads) {
  vortlindrag::Context ctx;
  ctx.conditionrecord = [&held](float cond) { held.conditions.push_back(cond); };
  ctx.arrayfailure = [&held](vortlindrag::ArrayFailure) { held.arraysmissing = true; };
  ctx.threads = threads;
  return ctx;
}

void writeconditions(records::Units& units, const HeldFit& held) {
  const vortlindrag::Context ctx = analysiscontext(units);
  for (const float cond : held.conditions) ctx.conditionrecord(cond);
}

float simpledragfunction(const vortlin::DeckRecord& deck, const vortlindrag::Context& ctx) {
  return deck.symloading != 0
             ? vortlindrag::symmetricloadinginduceddrag(deck.y, deck.ccl, deck.span, deck.nterms, ctx)
             : vortlindrag::asymmetricloadinginduceddrag(deck.y, deck.ccl, deck.span, deck.nterms, ctx);
}

// The run's two fits, the main one into coeff and the one-call drag
// function's, do not depend on each other: they run side by side, each on
// half of the processors, with their contacts with the program held back.
// A fit whose arrays could not all be had is marked; the caller runs it
// again alone, where the array rule acts as in a run of one fit after the
// other. With one processor, no second thread or large matrices, both are
// marked undone and so run one after the other.
struct SideBySide {
  HeldFit main;
  HeldFit simple;
  float simpledrag = 0.0f;
};

// Two fits at once hold two matrices: only where both are small beside the
// machine's memory, so that a deck that fits one after the other never runs
// short for running them together.
bool twomatricesfit(const vortlin::DeckRecord& deck) {
  const auto order = static_cast<double>(deck.y.size()) + static_cast<double>(deck.nterms);
  const double matrixbytes = order * order * sizeof(float);
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pagesize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pagesize <= 0) return false;
  return 2.0 * matrixbytes <= static_cast<double>(pages) * static_cast<double>(pagesize) / 8.0;
}

void fitsidebyside(const vortlin::DeckRecord& deck, std::span<float> coeff, SideBySide& fits) {
  const int threads = omp_get_max_threads();
  if (threads < 2 || !twomatricesfit(deck)) {
    fits.main.arraysmissing = fits.simple.arraysmissing = true;
    return;
  }
  const floatingflags::Control control = floatingflags::callercontrol();
  const int simplethreads = threads / 2;
  auto simplefit = [&] {
    floatingflags::enterhelper(control);
    fits.simpledrag = simpledragfunction(deck, holdingcontext(fits.simple, simplethreads));
    fits.simple.flags = floatingflags::raised();
  };
  std::thread beside;
  try {
    beside = std::thread(simplefit);
  } catch (...) {  // no thread to be had: one fit after the other
    fits.main.arraysmissing = fits.simple.arraysmissing = true;
    return;
  }
  // The main fit runs here; its flags are kept apart from the run's so far.
  const std::uint32_t before = floatingflags::raised();
  floatingflags::clear();
  vortlindrag::computefouriercoefficients(deck.y, deck.ccl, deck.span, deck.symloading, coeff,
                                          holdingcontext(fits.main, threads - simplethreads));
  fits.main.flags = floatingflags::raised();
  floatingflags::clear();
  floatingflags::raise(before);
  beside.join();
}

// A held fit's flags join the run's; an undone one's are dropped with it.
void keepflags(const HeldFit& held) {
  if (!held.arraysmissing) floatingflags::raise(held.flags);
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
  SideBySide fits;
  fitsidebyside(deck, coeff, fits);

  keepflags(fits.main);
  if (fits.main.arraysmissing) {
    vortlindrag::computefouriercoefficients(deck.y, deck.ccl, deck.span, deck.symloading, coeff,
                                            ctx);
  } else {
    writeconditions(units, fits.main);
  }
  programprocedures::printcoefficients(units, records::reportunit, deck.symloading, coeff);
  const float cl = liftcoefficient(deck, coeff[0]);
  float cd = perarea(vortlindrag::dragfromcoefficients(deck.symloading, coeff, deck.span, ctx),
                     deck.sref);
  writeliftanddrag(units, cl, cd);
  vortlindrag::releasearray(coeff);

  keepflags(fits.simple);
  float simpledrag = fits.simpledrag;
  if (fits.simple.arraysmissing) {
    simpledrag = simpledragfunction(deck, ctx);
  } else {
    writeconditions(units, fits.simple);
  }
  cd = perarea(simpledrag, deck.sref);
  writesimpledrag(units, cd);

  console(units, "File vortlin.out added to your directory.");
  console(units, "VortlinDrag has terminated successfully.");
  runend::normalstop();
}
