/*
 * Turns a deck file or a set of array values into a deck record, and returns whatever prevents it
 * as a Problem instead of throwing. The file route finds a name that opens, reads the record
 * through a unit and translates the reader's outcome. The array route checks the values, fills the
 * record, settles the number of terms and then asks whether the fit's size is possible. An empty
 * Problem means success; after any other the deck may be empty or partly filled and is not to be
 * used.
 */
#include "python/deckinput.hpp"

#include <algorithm>
#include <cmath>

#include "check/comparison.hpp"
#include "records/records.hpp"
#include "vortlin/arrayfailure.hpp"
#include "vortlin/limits.hpp"
#include "vortlin/series.hpp"

namespace vortlinpython {

namespace {

Problem problem(ProblemKind kind, std::string message) { return {kind, std::move(message)}; }

// The dialogue's two tries: the name as typed, then with ".ccl".
bool opendeck(records::Units& units, const std::string& path, std::string& openedname) {
  // The order decides when both files exist: for "wing", a file of that exact name wins over
  // "wing.ccl". openedname is set on success alone, so later messages name the file that was
  // really read.
  for (const std::string& name : {path, path + ".ccl"}) {
    if (units.openread(records::deckunit, name) == 0) {
      openedname = name;
      return true;
    }
  }
  return false;
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The first element that is not finite, described; empty when all are.
std::string firstnonfinite(std::string_view name, std::span<const float> values) {
  // The search stops at the first bad value, and its index counts from zero as in Python: the
  // loads {0.5, NaN} give "ccl[1] is not a number as a 32-bit float".
  const auto bad =
      std::find_if(values.begin(), values.end(), [](float v) { return !std::isfinite(v); });
  if (bad == values.end()) return {};
  return std::string(name) + "[" + std::to_string(bad - values.begin()) + "] is " +
         (std::isnan(*bad) ? "not a number" : "infinite") + " as a 32-bit float";
}

// The first failed check is the one reported. Equal lengths are settled first, so the tests for no
// points and too many need look at y alone, and the size limit comes before the scans of the
// values.
Problem checkvalues(const DeckValues& v) {
  if (v.y.size() != v.ccl.size()) {
    return problem(ProblemKind::badvalue,
                   "y and ccl must have the same length: " + std::to_string(v.y.size()) +
                       " stations but " + std::to_string(v.ccl.size()) + " loads");
  }
  if (v.y.empty())
    return problem(ProblemKind::badvalue, "the loading has no points: y and ccl are empty");
  if (v.y.size() > static_cast<std::size_t>(vortlin::maxloadingpoints)) {
    return problem(ProblemKind::badvalue,
                   "The loading table holds at most " +
                       std::to_string(vortlin::maxloadingpoints) + " points; these arrays have " +
                       std::to_string(v.y.size()) + ".");
  }
  for (const auto& [name, values] : {std::pair{"y", v.y}, std::pair{"ccl", v.ccl}}) {
    if (const std::string bad = firstnonfinite(name, values); !bad.empty()) {
      return problem(ProblemKind::badvalue, bad);
    }
  }
  // Tested after narrowing, so a span of 1e-50 given in Python arrives as zero and is refused.
  if (!std::isfinite(v.span) || v.span == 0.0f) {
    return problem(ProblemKind::badvalue, "span must be finite and nonzero as a 32-bit float");
  }
  if (!std::isfinite(v.sref) || v.sref == 0.0f) {
    return problem(ProblemKind::badvalue, "sref must be finite and nonzero as a 32-bit float");
  }
  // The count is still 64 bits wide here, so that makedeck can narrow it without wrapping:
  // 4294967297 would otherwise become 1. Refusing values below 1 also keeps 0 free to mean that no
  // count was given.
  if (v.terms && (*v.terms < 1 || *v.terms > INT32_MAX)) {
    return problem(ProblemKind::badvalue,
                   "terms must be a positive 32-bit integer, not " + std::to_string(*v.terms));
  }
  return titleproblem(v.title);
}

}  // namespace

Problem titleproblem(std::string_view title) {
  // The limit counts bytes, so an accented letter in UTF-8 takes two. A title that passes is never
  // cut by the resize in makedeck.
  if (title.size() > vortlin::decklinelength) {
    return problem(ProblemKind::badvalue, "the title has " + std::to_string(title.size()) +
                                              " bytes; a deck line holds " +
                                              std::to_string(vortlin::decklinelength));
  }
  if (title.find_first_of("\r\n") != std::string_view::npos) {
    return problem(ProblemKind::badvalue, "the title must be one line");
  }
  return {};
}

Problem readdeckfile(const std::string& path, Deck& deck) {
  records::Units units;
  deck = Deck{};
  if (!opendeck(units, path, deck.name)) {
    return problem(ProblemKind::missingfile, "Unable to open this file: " + quoted(path) +
                                                 " (tried also " + quoted(path + ".ccl") + ")");
  }
  // A failed allocation is reported through the callback, separately from the outcome, so both
  // have to be looked at after the read.
  bool nostorage = false;
  const vortlin::DeckOutcome outcome =
      vortlin::readdeck(units, records::deckunit, deck.record,
                        [&nostorage](vortlindrag::ArrayFailure) { nostorage = true; });
  // Closed before the outcome is examined, so that the returns below need no cleanup of their own.
  units.close(records::deckunit);
  if (outcome == vortlin::DeckOutcome::toomanypoints) {
    return stopproblem(base::Stop::toomanypoints, deck.name);
  }
  if (outcome != vortlin::DeckOutcome::read || nostorage) {
    return stopproblem(base::Stop::outofmemory, deck.name);
  }
  return {};
}

Problem makedeck(const DeckValues& values, Deck& deck) {
  // The checks run before the deck is touched, so values refused here leave it as it was.
  if (Problem p = checkvalues(values)) return p;
  deck = Deck{};
  vortlin::DeckRecord& r = deck.record;
  r.title = std::string(values.title);
  // Padded with blanks to the full width of a deck line.
  r.title.resize(vortlin::decklinelength, ' ');
  r.sref = values.sref;
  r.span = values.span;
  r.npts = static_cast<std::int32_t>(values.y.size());
  r.y.assign(values.y.begin(), values.y.end());
  r.ccl.assign(values.ccl.begin(), values.ccl.end());
  r.symloading = vortlin::symloadingflag(values.symmetric);
  // Zero stands for no count given, which the terms rule replaces by twice the number of points:
  // 40 points give 80 terms.
  r.nterms = values.terms ? static_cast<std::int32_t>(*values.terms) : 0;
  vortlin::applytermsrule(r);
  // Has to follow the terms rule, because the size of the fit depends on the settled count.
  if (!vortlincheck::reportfitpossible(r)) {
    return problem(ProblemKind::badvalue, std::to_string(r.nterms) +
                                              " terms are more than vortlin can fit with " +
                                              std::to_string(r.npts) + " points");
  }
  return {};
}

// readdeckfile does not apply these tests, so a deck can be read without being fit to solve; a
// caller about to fit one asks here.
Problem fitproblem(const vortlin::DeckRecord& deck) {
  if (deck.nterms < 1) return stopproblem(base::Stop::noterms);
  if (!vortlincheck::reportfitpossible(deck)) return stopproblem(base::Stop::sizeoverflow);
  return {};
}

}  // namespace vortlinpython
