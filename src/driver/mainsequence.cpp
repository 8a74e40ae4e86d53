#include "driver/mainsequence.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "base/floatingflags.hpp"
#include "base/runarray.hpp"
#include "base/runending.hpp"
#include "deck/processcommands.hpp"
#include "fits/runfits.hpp"
#include "report/inputsummary.hpp"
#include "report/programprocedures.hpp"
#include "report/runreport.hpp"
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

  const vortlinfits::RunFits fits = programprocedures::writefits(units, deck, {});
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
