#include "driver/mainsequence.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/floatingflags.hpp"
#include "base/runarray.hpp"
#include "base/runending.hpp"
#include "deck/processcommands.hpp"
#include "fits/runfits.hpp"
#include "report/inputsummary.hpp"
#include "report/programprocedures.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlinrun {

namespace {

namespace floatingflags = vortlindrag::floatingflags;
using base::RunOutcome;

void console(records::Units& units, std::string_view text) {
  units.write(records::consoleoutput, records::FreeRecord().text(text).str());
}

// The run's array rule outside the fits: the first array not had ends the
// run, once the step that met it has returned.
struct ArrayRule {
  std::optional<vortlindrag::ArrayFailure> failure;
  vortlindrag::ArrayFailureHandler handler() {
    return [this](vortlindrag::ArrayFailure met) {
      if (!failure) failure = met;
    };
  }
};

std::optional<RunOutcome> welcomeending(programprocedures::WelcomeOutcome outcome) {
  switch (outcome) {
    case programprocedures::WelcomeOutcome::deckopen:
      return std::nullopt;
    case programprocedures::WelcomeOutcome::endofinput:
      return base::stopoutcome(base::Stop::endofinput);
    case programprocedures::WelcomeOutcome::givennotopened:
      return RunOutcome::datastop();
    case programprocedures::WelcomeOutcome::emptyname:
    case programprocedures::WelcomeOutcome::noreport:
      break;
  }
  return RunOutcome::normalstop();
}

// A stop the console tells: its lines and its advice, then how the run ends.
RunOutcome toldstop(records::Units& units, base::Stop stop) {
  const base::StopMessage& told = base::stopmessage(stop);
  for (const std::string& line : told.lines) console(units, line);
  if (!told.advice.empty()) console(units, told.advice);
  return told.outcome;
}

// A deck that the run cannot go on with: say why, and how the run ends.
std::optional<RunOutcome> deckending(records::Units& units, vortlin::DeckOutcome outcome,
                                     const ArrayRule& rule, const vortlin::DeckRecord& deck) {
  if (outcome == vortlin::DeckOutcome::toomanypoints) {
    return toldstop(units, base::Stop::toomanypoints);
  }
  if (outcome != vortlin::DeckOutcome::read) {
    return base::arrayfailureoutcome(rule.failure.value_or(vortlindrag::ArrayFailure::outofmemory));
  }
  if (deck.nterms < 1) return toldstop(units, base::Stop::noterms);
  return std::nullopt;
}

void writeconditions(records::Units& units, const std::vector<float>& conditions) {
  for (const float cond : conditions) {
    units.write(records::consoleoutput,
                records::FreeRecord().text("Condition number=").real(cond).str());
  }
}

// Each fit's records, written as soon as the fit is made.
class FitRecords : public vortlinfits::FitSteps {
public:
  FitRecords(records::Units& units, std::int32_t symloading)
      : units_(units), symloading_(symloading) {}
  void mainfitmade(const vortlinfits::RunFits& fits) override {
    writeconditions(units_, fits.conditions);
    programprocedures::printcoefficients(units_, records::reportunit, symloading_, fits.coeff);
  }
  void liftanddragmade(const vortlinfits::RunFits& fits) override {
    writeliftanddrag(units_, fits.result);
  }
  void simplefitmade(const vortlinfits::RunFits& fits) override {
    writeconditions(units_, fits.simpleconditions);
    writesimpledrag(units_, fits.simplecd);
  }

private:
  records::Units& units_;
  std::int32_t symloading_;
};

// From the deck to the closing messages: each step returns how the run ends
// when it cannot go on.
RunOutcome runondeck(records::Units& units, std::optional<std::string_view> givenname) {
  vortlin::DeckRecord deck;  // symloading is true from the start of the run
  if (auto ending = welcomeending(
          programprocedures::welcome(units, records::deckunit, records::reportunit, givenname))) {
    return *ending;
  }
  ArrayRule rule;
  const vortlin::DeckOutcome outcome = readinput(units, deck, rule.handler());
  if (auto ending = deckending(units, outcome, rule, deck)) return *ending;

  const vortlinfits::RunFits fits = writefits(units, deck, {});
  if (fits.failure) return base::arrayfailureoutcome(*fits.failure);

  console(units, "File vortlin.out added to your directory.");
  console(units, "VortlinDrag has terminated successfully.");
  return RunOutcome::normalstop();
}

}  // namespace

vortlin::DeckOutcome readinput(records::Units& units, vortlin::DeckRecord& deck,
                               const vortlindrag::ArrayFailureHandler& onfailure) {
  const vortlin::DeckOutcome outcome = vortlin::readdeck(units, records::deckunit, deck, onfailure);
  units.close(records::deckunit);
  if (outcome != vortlin::DeckOutcome::read) return outcome;
  console(units, "Input data has been read.");
  programprocedures::writeinputsummary(units, records::reportunit, deck);
  return outcome;
}

vortlinfits::RunFits writefits(records::Units& units, const vortlin::DeckRecord& deck,
                               vortlinfits::FitSettings settings) {
  settings.keepcoefficients = false;
  FitRecords records(units, deck.symloading);
  vortlinfits::RunFits fits = vortlinfits::makefits(deck, settings, records);
  vortlindrag::floatingflags::raise(fits.flags);
  return fits;
}

void writeliftanddrag(records::Units& units, vortlindrag::LiftAndDrag result) {
  std::string record;
  records::editA(record, "  CL=");
  records::editF(record, result.cl, 9, 5);
  records::editA(record, "   CD=");
  records::editF(record, result.cd, 9, 5);
  units.write(records::reportunit, record);
}

void writesimpledrag(records::Units& units, float cd) {
  std::string record;
  records::editA(record, "CD from the simple function=");
  records::editF(record, cd, 9, 5);
  units.write(records::reportunit, record);
}

base::RunOutcome mainsequence(records::Units& units, std::optional<std::string_view> givenname) {
  // The run's flags are its own: the caller's are set aside meanwhile.
  const std::uint32_t before = floatingflags::raised();
  floatingflags::clear();
  RunOutcome outcome = runondeck(units, givenname);
  outcome.flags = floatingflags::raised();
  floatingflags::raise(before);
  return outcome;
}

}  // namespace vortlinrun
