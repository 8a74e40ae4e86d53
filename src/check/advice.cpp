/*
 * Searches for a small edit of a deck whose fit agrees with given loading values, and words the
 * result. changes() and thinnings() build lists of trials, each holding the y values to drop and
 * the terms to use, and distinct() prunes them. advise() walks one list in order, has
 * changeddeck() apply each trial to a new copy of the deck, fits that copy and records the figures
 * until agreeswithloading() accepts one. advicetext() then relies on the accepted trial being the
 * last one recorded.
 */
#include "check/advice.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "records/records.hpp"

namespace vortlincheck {

namespace {

// The stations of one side, from its tip inwards: y > 0 for the tip at
// span/2, y < 0 for the other.
std::vector<std::size_t> fromtip(const vortlin::DeckRecord& deck, bool right) {
  std::vector<std::size_t> side;
  for (std::size_t i = 0; i < deck.y.size(); ++i) {
    // A station at y = 0 belongs to neither side, so the changes at the tips cannot pick it.
    if (right ? deck.y[i] > 0.0f : deck.y[i] < 0.0f) side.push_back(i);
  }
  std::sort(side.begin(), side.end(), [&](std::size_t a, std::size_t b) {
    return right ? deck.y[a] > deck.y[b] : deck.y[a] < deck.y[b];
  });
  return side;
}

// Sorting the indices puts the y values back in deck order whichever side or rank they were picked
// by, so that distinct() can compare two lists element by element.
std::vector<float> stationsat(const vortlin::DeckRecord& deck, std::vector<std::size_t> indices) {
  std::sort(indices.begin(), indices.end());
  std::vector<float> y;
  for (std::size_t i : indices) y.push_back(deck.y[i]);
  return y;
}

// The stations at each tip that pick() chooses from the side's list.
template <typename Pick>
std::vector<float> ateachtip(const vortlin::DeckRecord& deck, Pick pick) {
  // pick(k, count) sees one side at a time: k = 0 is that side's outermost station and count is
  // the side's own number of stations, not the deck's.
  std::vector<std::size_t> chosen;
  for (const bool right : {true, false}) {
    const std::vector<std::size_t> side = fromtip(deck, right);
    for (std::size_t k = 0; k < side.size(); ++k) {
      if (pick(k, side.size())) chosen.push_back(side[k]);
    }
  }
  return stationsat(deck, chosen);
}

// Decides only the wording: a deck with stations on one side of y = 0 has a single tip to speak
// of.
bool bothtips(const vortlin::DeckRecord& deck) {
  return !fromtip(deck, true).empty() && !fromtip(deck, false).empty();
}

std::string termstext(std::int32_t terms) { return "TERMS " + std::to_string(terms); }

Trial leaveout(const vortlin::DeckRecord& deck, std::vector<float> stations, std::string change) {
  Trial trial;
  const auto left = static_cast<std::int32_t>(deck.y.size() - stations.size());
  // The deck's terms are kept while they are at least as many as the stations left, else twice
  // those stations are taken: with 18 stations left, 20 terms stay 20, but 10 become 36.
  trial.terms = deck.nterms >= left ? deck.nterms : 2 * left;
  trial.leaveout = std::move(stations);
  trial.change = "leave out " + change + (bothtips(deck) ? " at each tip" : " at the tip");
  // The terms told where a deck without TERMS would take others.
  if (trial.terms != 2 * left) trial.change += ", with " + termstext(trial.terms);
  return trial;
}

std::string outermost(std::size_t k) {
  return k == 1 ? "the outermost station" : "the outermost " + std::to_string(k) + " stations";
}

std::string fixed(float value) { return reportdigits(value); }

std::string stationlist(std::span<const float> y) {
  std::string text;
  for (float v : y) {
    if (!text.empty()) text += ", ";
    text += trimmed(records::freeformreal(v));
  }
  return text;
}

// A trial's change, with its stations where they are few.
std::string changewithstations(const Trial& trial) {
  // Six is what the three outermost stations at both tips come to, so those trials have their
  // stations listed and longer lists are left to the wording of the change.
  if (trial.leaveout.empty() || trial.leaveout.size() > 6) return trial.change;
  return trial.change + " (y = " + stationlist(trial.leaveout) + ")";
}

// The deck thinned to one station in every `keep`, counted along the span
// from its lowest y, with twice as many terms as the stations that remain
// (told in the change, as a deck with a TERMS line would need it changed).
Trial thinned(const vortlin::DeckRecord& deck, std::size_t keep, std::string change) {
  std::vector<std::size_t> order(deck.y.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Works on indices because the deck's stations may come in any order; the stable sort keeps
  // stations of equal y in deck order, so the choice is repeatable.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return deck.y[a] < deck.y[b]; });
  std::vector<std::size_t> out;
  for (std::size_t rank = 0; rank < order.size(); ++rank) {
    // Ranks 0, keep, 2 * keep and so on stay. With 10 stations and keep = 4, ranks 0, 4 and 8
    // stay, 7 stations go and the trial gets 6 terms.
    if (rank % keep != 0) out.push_back(order[rank]);
  }
  Trial trial;
  trial.terms = static_cast<std::int32_t>(2 * (deck.y.size() - out.size()));
  trial.leaveout = stationsat(deck, out);
  trial.change = std::move(change) + ", with " + termstext(trial.terms);
  return trial;
}

// A change that leaves nearly nothing, or that another before it already made, is no trial.
std::vector<Trial> distinct(const vortlin::DeckRecord& deck, std::vector<Trial> list) {
  std::vector<Trial> kept;
  for (Trial& trial : list) {
    // Trials are the same when their terms and stations are, whatever their wording; the earlier
    // one stays, which preserves the order of trying.
    const bool repeated = std::any_of(kept.begin(), kept.end(), [&](const Trial& other) {
      return other.terms == trial.terms && other.leaveout == trial.leaveout;
    });
    // At least two stations must remain. On a very small deck this drops the larger cuts, whose
    // fits would have next to nothing to go by.
    if (!repeated && deck.y.size() >= trial.leaveout.size() + 2) kept.push_back(std::move(trial));
  }
  return kept;
}

}  // namespace

std::vector<Trial> thinnings(const vortlin::DeckRecord& deck) {
  return distinct(deck, {thinned(deck, 2, "leave out every other station"),
                         thinned(deck, 4, "keep one station in four"),
                         thinned(deck, 8, "keep one station in eight")});
}

std::vector<Trial> changes(const vortlin::DeckRecord& deck) {
  std::vector<Trial> list;
  const auto points = static_cast<std::int32_t>(deck.y.size());
  // These trials come first because they keep all the stations. A deck of 20 points and 10 terms
  // gets TERMS 20, then TERMS 40; one with 20 terms or more gets neither.
  if (deck.nterms < points) {
    for (const std::int32_t terms : {points, 2 * points}) {
      Trial trial;
      trial.terms = terms;
      trial.change = termstext(terms);
      list.push_back(trial);
    }
  }
  for (std::size_t k = 1; k <= 3; ++k) {
    list.push_back(leaveout(
        deck, ateachtip(deck, [k](std::size_t at, std::size_t) { return at < k; }), outermost(k)));
  }
  for (const int tenths : {1, 2}) {
    auto pick = [tenths](std::size_t at, std::size_t count) {
      // At least the four outermost stations are considered, of which the first and third go. With
      // 60 stations a side, the tenth covers 6 and drops 3, the fifth covers 12 and drops 6. Up to
      // 24 a side, both come to 4 stations, and distinct() removes the second trial.
      const std::size_t outer = std::max<std::size_t>(4, count * tenths / 10);
      return at < outer && at % 2 == 0;
    };
    list.push_back(leaveout(deck, ateachtip(deck, pick),
                            "every other station of the outer " +
                                std::string(tenths == 1 ? "tenth" : "fifth")));
  }
  return distinct(deck, std::move(list));
}

vortlin::DeckRecord changeddeck(const vortlin::DeckRecord& deck, const Trial& change) {
  vortlin::DeckRecord changed = deck;
  changed.y.clear();
  changed.ccl.clear();
  // A working copy, since matched entries are erased from it while the trial's own list must stay
  // whole for the text.
  std::vector<float> out = change.leaveout;
  for (std::size_t i = 0; i < deck.y.size() && i < deck.ccl.size(); ++i) {
    // Exact comparison of floats is sound here because the listed values were copied from this
    // same deck, not computed.
    const auto at = std::find(out.begin(), out.end(), deck.y[i]);
    if (at != out.end()) {
      out.erase(at);  // each listed station once
      continue;
    }
    changed.y.push_back(deck.y[i]);
    changed.ccl.push_back(deck.ccl[i]);
  }
  // The counts must follow the shortened arrays, as the copy still carries the original deck's.
  changed.npts = static_cast<std::int32_t>(changed.y.size());
  changed.nterms = change.terms;
  return changed;
}

bool agreeswithloading(const vortlin::DeckRecord& deck, const SingleFit& single,
                       double singleresidual, const vortlinprecise::LoadingValues& loading,
                       double tolerance) {
  // A residual that is not a number fails the last comparison, so such a fit never counts as
  // agreeing.
  return deck.nterms >= 1 &&
         withinloading(single.cl, loading.cl, loading.clinterval, tolerance) &&
         withinloading(single.cd, loading.cd, loading.cdinterval, tolerance) &&
         singleresidual <= missfraction * largestload(deck);
}

Advice advise(const vortlin::DeckRecord& deck, const vortlinprecise::LoadingValues& loading,
              double tolerance, Fault fault) {
  Advice advice;
  // Set before the early return below: advicetext() gives an empty string for an advice that was
  // not searched, and the reason would go untold.
  advice.searched = true;
  if (!std::isfinite(loading.cl) || !std::isfinite(loading.cd)) {
    advice.nochange = "the loading's own values are not known";
    return advice;
  }
  // Each trial is taken by value so that its fit's figures can be filled in before it is moved
  // into the advice.
  for (Trial trial : fault == Fault::arithmetic ? thinnings(deck) : changes(deck)) {
    const vortlin::DeckRecord changed = changeddeck(deck, trial);
    // A deck that cannot be fitted is passed over without being recorded, so the text does not
    // list it as tried.
    if (!reportfitpossible(changed)) continue;
    const SingleFit single = singlefit(changed, 0, Systems::fresh);  // each changed deck once
    trial.cl = single.cl;
    trial.cd = single.cd;
    // Measured on the changed deck, so the stations left out do not count against the fit.
    trial.residual = largestresidual(changed, single.coeff);
    trial.agrees = agreeswithloading(changed, single, trial.residual, loading, tolerance);
    advice.tried.push_back(std::move(trial));
    // The trial was moved from just above, so its result is read from the stored copy.
    if (advice.tried.back().agrees) {
      advice.found = true;
      // Stopping here keeps the accepted trial at the back of tried, where advicetext() looks for
      // it.
      break;
    }
  }
  return advice;
}

std::string advicetext(const Advice& advice) {
  if (!advice.searched) return {};
  if (advice.found) {
    const Trial& t = advice.tried.back();
    return changewithstations(t) + ": vortlin's report is then CL " + fixed(t.cl) + ", CD " +
           fixed(t.cd);
  }
  if (advice.tried.empty()) return "no change tried helps (" + advice.nochange + ")";
  std::string tried;
  // Failed trials are named by their change alone; only an accepted one has its stations spelled
  // out.
  for (const Trial& t : advice.tried) tried += (tried.empty() ? "" : "; ") + t.change;
  return "no change tried helps (tried: " + tried + ")";
}

}  // namespace vortlincheck
