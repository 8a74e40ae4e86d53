// check_json and check_svg: vortlin-check's comparison of a deck in Python.
#include <nanobind/stl/string.h>

#include <cmath>
#include <string>

#include "base/runending.hpp"
#include "check/checkreport.hpp"
#include "check/comparison.hpp"
#include "check/loadingplot.hpp"
#include "python/bindings.hpp"

namespace vortlinpython {

using namespace nb::literals;

namespace {

// vortlin-check's comparison of the deck, made with the lock released.
vortlincheck::Comparison comparison(const Deck& d, double tolerance,
                                    vortlincheck::Spanwise spanwise) {
  checktolerance(tolerance);
  if (!vortlincheck::reportfitpossible(d.record)) {
    raise(stopproblem(base::Stop::sizeoverflow));
  }
  nb::gil_scoped_release unlocked;
  return vortlincheck::compare(d.record, tolerance, spanwise);
}

// The checker's JSON object of the deck: what a Check holds.
std::string checkjson(const Deck& d, double tolerance) {
  const vortlincheck::Comparison c = comparison(d, tolerance, vortlincheck::Spanwise::included);
  const std::string name = d.name.empty() ? std::string("<arrays>") : d.name;
  nb::gil_scoped_release unlocked;
  return vortlincheck::resultjson(name, d.record, c);
}

std::string checksvg(const Deck& d, double tolerance) {
  const vortlincheck::Comparison c = comparison(d, tolerance, vortlincheck::Spanwise::left);
  nb::gil_scoped_release unlocked;
  return vortlincheck::loadingsvg(d.record, c);
}

}  // namespace

void checktolerance(double tolerance) {
  if (!(tolerance >= 0.0) || !std::isfinite(tolerance)) {
    throw nb::value_error("tolerance must be a finite number not below zero");
  }
}

void bindcheck(nb::module_& m) {
  m.def("check_json", &checkjson, "deck"_a, nb::kw_only(),
        "tolerance"_a = vortlincheck::defaulttolerance,
        "vortlin-check --json --tolerance REL of the deck: both fits, e, the elliptic drag,\n"
        "the condition numbers, the misses at the points and the verdict, as the checker's\n"
        "JSON text. ValueError for a tolerance below zero or not finite.");
  m.def("check_svg", &checksvg, "deck"_a, nb::kw_only(),
        "tolerance"_a = vortlincheck::defaulttolerance,
        "vortlin-check --svg of the deck: the drawing of its loading and verdict.");
}

}  // namespace vortlinpython
