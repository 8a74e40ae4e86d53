// The parts of vortlin._vortlin, one file each, and what they share. Every
// computation runs with the interpreter's lock released; the objects handed
// out are immutable, so any number of Python threads may use them at once.
#pragma once

#include <nanobind/nanobind.h>

#include <cstdint>
#include <string>

#include "fits/runfits.hpp"
#include "python/deckinput.hpp"
#include "python/problem.hpp"

namespace vortlinpython {

namespace nb = nanobind;

// The report's fit as a Fit holds it, with the deck's span, area and symmetry.
struct Fit {
  vortlinfits::RunFits results;
  float span = 1.0f;
  float sref = 1.0f;
  std::int32_t symloading = 1;
};

// errors.cpp: vortlin.DeckError; a problem raised as its Python exception
// (python/problem.hpp).
void binderrors(nb::module_& m);

// fit.cpp: the kernels, the report's fit and the report; the loadings of
// coefficients.
void bindfit(nb::module_& m);
// The settings of a kernel name and a thread count; ValueError for others.
vortlinfits::FitSettings fitsettings(const std::string& kernel, std::int32_t threads);
// The thread count a caller handed in, as the fits take it (0: the default
// count); ValueError below zero. Every entry point that takes threads
// passes them through here.
std::int32_t threadcount(std::int32_t threads);

// deck.cpp: Deck and read_deck.
void binddeck(nb::module_& m);

// check.cpp: check_result, a deck's check kept with its fits (CheckResult), and
// the default tolerance.
void bindcheck(nb::module_& m);
// ValueError for a tolerance below zero or not finite.
void checktolerance(double tolerance);

// stationscheck.cpp: StationsCheck, the checks of many loadings at the same
// stations.
void bindstationscheck(nb::module_& m);

// stations.cpp: FactorisedStations, the fits of many loadings at the same
// stations; the controls of the process's cache of systems.
void bindstations(nb::module_& m);

// loading.cpp: LoadingEstimator, the loading's own values.
void bindloading(nb::module_& m);

// wing.cpp: WingCore, a straight wing's factorised lifting-line system and
// its solutions.
void bindwing(nb::module_& m);

// pickling.cpp: the states that Deck and Fit pickle to and are made from.
nb::tuple deckstate(const Deck& d);
void restoredeck(Deck& d, const nb::tuple& state);
nb::tuple fitstate(const Fit& f);
void restorefit(Fit& f, const nb::tuple& state);

}  // namespace vortlinpython
