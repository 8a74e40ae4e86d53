// The pickled states of Deck and Fit: tuples of plain values, the arrays as
// the bytes of their 32-bit floats.
#include <nanobind/stl/string.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "python/bindings.hpp"
#include "python/converters.hpp"

namespace vortlinpython {

namespace {

// A fit's one condition estimate.
float first(const std::vector<float>& conditions) {
  return conditions.empty() ? std::nanf("") : conditions.front();
}

}  // namespace

// restoredeck() reads these nine values by position, so a change of order or number has to be made
// in both.
nb::tuple deckstate(const Deck& d) {
  const vortlin::DeckRecord& r = d.record;
  return nb::make_tuple(r.title, r.sref, r.span, r.nterms, r.npts, tobytes(r.y), tobytes(r.ccl),
                        r.symloading, d.name);
}

void restoredeck(Deck& d, const nb::tuple& state) {
  // Tested before any member is assigned, so a tuple of the wrong length leaves the deck as it
  // was.
  if (state.size() != 9) throw nb::value_error("not a pickled vortlin.Deck");
  vortlin::DeckRecord& r = d.record;
  r.title = nb::cast<std::string>(state[0]);
  r.sref = nb::cast<float>(state[1]);
  r.span = nb::cast<float>(state[2]);
  r.nterms = nb::cast<std::int32_t>(state[3]);
  r.npts = nb::cast<std::int32_t>(state[4]);
  r.y = frombytes<float>(nb::cast<nb::bytes>(state[5]));
  r.ccl = frombytes<float>(nb::cast<nb::bytes>(state[6]));
  r.symloading = nb::cast<std::int32_t>(state[7]);
  d.name = nb::cast<std::string>(state[8]);
}

// Ten values, again matched by position in restorefit(). Just the first estimate of each list is
// kept, the one the getters show. A failure has no place here, since fitdeck() raises it instead
// of returning a Fit.
nb::tuple fitstate(const Fit& f) {
  const vortlinfits::RunFits& r = f.results;
  return nb::make_tuple(tobytes(r.coeff), r.result.cl, r.result.cd, r.simplecd, first(r.conditions),
                        first(r.simpleconditions), r.flags, f.span, f.symloading, f.sref);
}

void restorefit(Fit& f, const nb::tuple& s) {
  if (s.size() != 10) throw nb::value_error("not a pickled vortlin.Fit");
  vortlinfits::RunFits& r = f.results;
  r.coeff = frombytes<float>(nb::cast<nb::bytes>(s[0]));
  r.result.cl = nb::cast<float>(s[1]);
  r.result.cd = nb::cast<float>(s[2]);
  r.simplecd = nb::cast<float>(s[3]);
  // Put back as a list of one. An empty list was saved as NaN and returns as one NaN, which the
  // condition getter shows the same way.
  r.conditions = {nb::cast<float>(s[4])};
  r.simpleconditions = {nb::cast<float>(s[5])};
  r.flags = nb::cast<std::uint32_t>(s[6]);
  f.span = nb::cast<float>(s[7]);
  f.symloading = nb::cast<std::int32_t>(s[8]);
  f.sref = nb::cast<float>(s[9]);
}

}  // namespace vortlinpython
