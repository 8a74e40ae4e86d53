// The advice of a report that cannot be trusted: the deck change that makes
// vortlin's own report agree with the loading's values.
//
// A few changes are tried, least change first, each by the fit vortlin
// would make of the changed deck (singlefit, the bits its report prints),
// and the search stops at the first whose report agrees with the loading's
// own values as the verdict asks it of the report: a TERMS value where the
// deck has fewer terms than points, then leaving out the outermost stations
// at each tip, then every other station near the tips; or, where only single
// precision gave up, fewer stations.
#pragma once

#include <span>
#include <vector>

#include "check/comparison.hpp"
#include "deck/processcommands.hpp"
#include "vortlin/loadingvalues.hpp"

namespace vortlincheck {

// The changes tried, in order: TERMS equal to the points and twice the
// points (where the deck has fewer terms than points, or none), then the
// outermost 1, 2 and 3 stations at each tip left out, then every other
// station of the outer tenth and of the outer fifth of the stations at each
// tip. Each with the terms it is fitted with: the deck's, or twice the
// points that remain where the deck's are fewer than those.
std::vector<Trial> changes(const vortlin::DeckRecord& deck);

// The changes tried where the method is sound and only single precision
// gave up (many stations): one station in two kept, then one in four and
// one in eight, each
// with twice as many terms as the stations kept. The tips' changes cannot
// mend that arithmetic, and a smaller system can.
std::vector<Trial> thinnings(const vortlin::DeckRecord& deck);

// The deck with a change made: the stations left out, the terms set.
vortlin::DeckRecord changeddeck(const vortlin::DeckRecord& deck, const Trial& change);

// Whether a report agrees with the loading's own values: finite, within
// the tolerance widened by the loading's intervals, and the series through
// the deck's loads within missfraction.
bool agreeswithloading(const vortlin::DeckRecord& deck, const SingleFit& single,
                       double singleresidual, const vortlinprecise::LoadingValues& loading,
                       double tolerance);

// What the verdict found wrong, which chooses the changes tried: the
// arithmetic alone (every differing value's exact fit is certified and the
// loading's), or anything else.
enum class Fault { arithmetic, other };

// The search: the changes tried up to the first that agrees (thinnings()
// for a fault of the arithmetic alone, else changes()).
Advice advise(const vortlin::DeckRecord& deck, const vortlinprecise::LoadingValues& loading,
              double tolerance, Fault fault = Fault::other);

// The advice as the table and the JSON tell it: "TERMS 40: vortlin's report
// is then CL 0.36940, CD 0.00740", or "no change tried helps (tried: ...)".
std::string advicetext(const Advice& advice);

}  // namespace vortlincheck
