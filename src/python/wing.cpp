// vortlin._vortlin.WingCore: a straight wing's lifting-line system
// (vortlin/wing.hpp), solved once when the wing is made and held, and its
// solutions at any number of angles of attack and deflections as arrays,
// row after row. vortlin/wing.py gives it its Python face.
#include <nanobind/ndarray.h>
#include <nanobind/stl/string.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "python/bindings.hpp"
#include "python/converters.hpp"
#include "vortlin/wing.hpp"

namespace vortlinpython {

using namespace nb::literals;

namespace {

using vortlinwing::Solution;
using vortlinwing::WingSystem;

using InRows = nb::ndarray<const double, nb::ndim<2>, nb::c_contig, nb::device::cpu>;

std::vector<double> tovector(nb::handle table, const char* name) {
  const InArray1<double> a = asarray<double>(table, name);
  const std::span<const double> v = values(a);
  return {v.begin(), v.end()};
}

// The wing of the tables as given; the Python side has made a constant of
// one number into a table already.
vortlinwing::Wing makewing(double span, nb::handle y, nb::handle chord, nb::handle twist,
                           nb::handle liftslope, nb::handle zeroliftangle, bool symmetric,
                           nb::handle controls) {
  vortlinwing::Wing wing;
  wing.span = span;
  wing.symmetric = symmetric;
  wing.y = tovector(y, "y");
  wing.chord = tovector(chord, "chord");
  wing.twist = tovector(twist, "twist");
  wing.liftslope = tovector(liftslope, "lift_slope");
  wing.zeroliftangle = tovector(zeroliftangle, "zero_lift_angle");
  for (nb::handle control : controls) {
    const nb::tuple pair = nb::cast<nb::tuple>(control);
    if (pair.size() != 2) throw nb::value_error("a control is a pair (name, table)");
    wing.controls.push_back({nb::cast<std::string>(pair[0]), tovector(pair[1], "a control's table")});
  }
  return wing;
}

void initwing(WingSystem* self, double span, nb::handle y, nb::handle chord, nb::handle twist,
              nb::handle liftslope, nb::handle zeroliftangle, bool symmetric,
              nb::handle controls, std::int64_t points) {
  const vortlinwing::Wing wing =
      makewing(span, y, chord, twist, liftslope, zeroliftangle, symmetric, controls);
  if (const std::string problem = vortlinwing::wingerror(wing); !problem.empty()) {
    throw nb::value_error(problem.c_str());
  }
  if (points < 0) throw nb::value_error("points must be positive, or 0 to choose them");
  vortlinwing::Resolution resolution;
  resolution.points = points;
  nb::gil_scoped_release unlocked;
  new (self) WingSystem(wing, resolution);
}

// The angles of attack and, a row each, their deflections (one column a
// control; no columns for a wing without controls).
struct Cases {
  std::span<const double> alphas;
  const double* deflections = nullptr;
  std::size_t controls = 0;

  std::span<const double> row(std::size_t k) const {
    return controls == 0 ? std::span<const double>() : std::span(deflections + k * controls, controls);
  }
};

Cases cases(const WingSystem& system, const InArray1<double>& alphas, const InRows& deflections) {
  const std::size_t count = alphas.shape(0), controls = system.wing().controls.size();
  if (deflections.shape(0) != count || deflections.shape(1) != controls) {
    throw nb::value_error(("the deflections must be " + std::to_string(count) + " rows of " +
                           std::to_string(controls) + ", one a control")
                              .c_str());
  }
  return {values(alphas), deflections.data(), controls};
}

// Each case's solution in turn, one sum of the system's columns a case: the
// sweep's own call when no control is deflected, a few dozen angles at a
// time so that a long sweep holds only those solutions at once.
template <class Visit>
void solvecases(const WingSystem& system, const Cases& c, Visit visit) {
  constexpr std::size_t chunk = 64;
  for (std::size_t first = 0; first < c.alphas.size(); first += chunk) {
    const std::size_t count = std::min(chunk, c.alphas.size() - first);
    if (c.controls == 0) {
      const std::vector<Solution> solved = system.solve(c.alphas.subspan(first, count));
      for (const Solution& s : solved) visit(s);
    } else {
      for (std::size_t k = first; k < first + count; ++k) visit(system.solve(c.alphas[k], c.row(k)));
    }
  }
}

nb::dict solvearrays(const WingSystem& system, nb::handle alphas, nb::handle deflections) {
  const InArray1<double> a = asarray<double>(alphas, "alpha");
  const InRows d = nb::cast<InRows>(deflections);
  const Cases c = cases(system, a, d);
  std::vector<double> cl, cd, e, rolling, coeff;
  std::size_t terms = 0;
  {
    nb::gil_scoped_release unlocked;
    terms = system.solve(0.0).coeff.size();
    const std::size_t count = c.alphas.size();
    for (std::vector<double>* v : {&cl, &cd, &e, &rolling}) v->reserve(count);
    coeff.reserve(count * terms);
    solvecases(system, c, [&](const Solution& s) {
      cl.push_back(s.cl);
      cd.push_back(s.cdi);
      e.push_back(s.e);
      rolling.push_back(s.rollingmoment);
      coeff.insert(coeff.end(), s.coeff.begin(), s.coeff.end());
    });
  }
  const std::size_t count = cl.size();
  nb::dict out;
  out["cl"] = owned(std::move(cl));
  out["cd"] = owned(std::move(cd));
  out["e"] = owned(std::move(e));
  out["rolling_moment"] = owned(std::move(rolling));
  out["coefficients"] = owned2(std::move(coeff), count, terms);
  return out;
}

// The loading of a case along the span is linear in the angle and in each
// deflection, as its series is: the loadings at no angle and deflection, at
// one degree of angle and at one degree of each control, each summed from
// the whole series once, give every case's as a sum of a few numbers a
// station. The series holds as many terms as collocation points (thousands
// on a wing with jumps), so a sweep's loading costs a few series instead of
// one a case; a single case takes the same sum, so that a sweep's loading
// is each of its angles' to the bit.
struct Loadings {
  vortlinwing::Distribution base;                  // no angle, nothing deflected
  std::vector<vortlinwing::Distribution> perdegree;  // the angle's, then each control's
};

std::vector<double> difference(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> d(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) d[i] = a[i] - b[i];
  return d;
}

Loadings loadingsperdegree(const WingSystem& system, std::span<const double> stations) {
  const std::size_t controls = system.wing().controls.size();
  std::vector<double> deflected(controls, 0.0);
  Loadings l;
  l.base = system.distribution(system.solve(0.0, deflected), stations);
  const auto perdegree = [&](double alpha) {
    const vortlinwing::Distribution v = system.distribution(system.solve(alpha, deflected), stations);
    return vortlinwing::Distribution{v.y, difference(v.ccl, l.base.ccl),
                                     difference(v.sectioncl, l.base.sectioncl),
                                     difference(v.inducedangle, l.base.inducedangle)};
  };
  l.perdegree.push_back(perdegree(1.0));
  for (std::size_t k = 0; k < controls; ++k) {
    deflected[k] = 1.0;
    l.perdegree.push_back(perdegree(0.0));
    deflected[k] = 0.0;
  }
  return l;
}

// One table of the loading (ccl, section cl or induced angle) of every case,
// a row a case.
std::vector<double> alongspan(const Loadings& l, const Cases& c,
                              std::vector<double> vortlinwing::Distribution::*table) {
  const std::vector<double>& base = l.base.*table;
  std::vector<double> out;
  out.reserve(c.alphas.size() * base.size());
  for (std::size_t k = 0; k < c.alphas.size(); ++k) {
    const std::span<const double> deflections = c.row(k);
    for (std::size_t i = 0; i < base.size(); ++i) {
      double value = base[i] + c.alphas[k] * (l.perdegree[0].*table)[i];
      for (std::size_t j = 0; j < deflections.size(); ++j)
        value += deflections[j] * (l.perdegree[j + 1].*table)[i];
      out.push_back(value);
    }
  }
  return out;
}

nb::dict distributions(const WingSystem& system, nb::handle alphas, nb::handle deflections,
                       nb::handle y) {
  const InArray1<double> a = asarray<double>(alphas, "alpha");
  const InRows d = nb::cast<InRows>(deflections);
  const InArray1<double> at = asarray<double>(y, "y");
  const Cases c = cases(system, a, d);
  const std::span<const double> stations = values(at);
  std::vector<double> ccl, sectioncl, induced;
  {
    nb::gil_scoped_release unlocked;
    const Loadings l = loadingsperdegree(system, stations);
    ccl = alongspan(l, c, &vortlinwing::Distribution::ccl);
    sectioncl = alongspan(l, c, &vortlinwing::Distribution::sectioncl);
    induced = alongspan(l, c, &vortlinwing::Distribution::inducedangle);
  }
  const std::size_t rows = c.alphas.size(), columns = stations.size();
  nb::dict out;
  out["ccl"] = owned2(std::move(ccl), rows, columns);
  out["section_cl"] = owned2(std::move(sectioncl), rows, columns);
  out["induced_angle"] = owned2(std::move(induced), rows, columns);
  return out;
}

Deck deckofcase(const WingSystem& system, double alpha, nb::handle deflections,
                std::int64_t stations, std::int64_t terms, const std::string& title) {
  const InArray1<double> d = asarray<double>(deflections, "deflections");
  if (d.shape(0) != system.wing().controls.size()) {
    throw nb::value_error("one deflection a control");
  }
  if (stations < 0 || terms < 0) throw nb::value_error("stations and terms must be positive");
  if (const Problem p = titleproblem(title)) raise(p);
  Deck deck;
  {
    nb::gil_scoped_release unlocked;
    const Solution s = system.solve(alpha, values(d));
    deck.record = vortlinwing::deckof(system, s, {stations, terms, title});
  }
  return deck;
}

nb::tuple stall(const WingSystem& system, double sectionclmax) {
  vortlinwing::Stall s;
  {
    nb::gil_scoped_release unlocked;
    s = system.stall(sectionclmax);
  }
  return nb::make_tuple(s.y, s.alpha, s.cl);
}

// The area and aspect ratio of the wing, which every solution carries.
nb::tuple planform(const WingSystem& system) {
  Solution s;
  {
    nb::gil_scoped_release unlocked;
    s = system.solve(0.0);
  }
  return nb::make_tuple(s.area, s.aspectratio);
}

}  // namespace

void bindwing(nb::module_& m) {
  nb::class_<WingSystem>(m, "WingCore",
                         "A straight wing's lifting-line system, solved once when made: the core "
                         "of vortlin.Wing.")
      .def("__init__", &initwing, "span"_a, "y"_a, "chord"_a, "twist"_a, "lift_slope"_a,
           "zero_lift_angle"_a, "symmetric"_a, "controls"_a, "points"_a,
           nb::sig("def __init__(self, span: float, y: numpy.typing.ArrayLike, "
                   "chord: numpy.typing.ArrayLike, twist: numpy.typing.ArrayLike, "
                   "lift_slope: numpy.typing.ArrayLike, zero_lift_angle: numpy.typing.ArrayLike, "
                   "symmetric: bool, controls: collections.abc.Sequence[tuple[str, "
                   "numpy.typing.ArrayLike]], points: int) -> None"),
           "The wing of these tables, one value a station, collocated at points (0: as many "
           "as CL and CDi need to converge); ValueError with what is wrong with a wing that "
           "is not sound.")
      .def_prop_ro(
          "points", [](const WingSystem& s) { return s.points(); },
          "The collocation points chosen.")
      .def_prop_ro(
          "converged", [](const WingSystem& s) { return s.converged(); },
          "Whether CL and CDi had converged at the points chosen.")
      .def_prop_ro(
          "cl_alpha", [](const WingSystem& s) { return s.clalpha(); }, "dCL/dalpha, per radian.")
      .def_prop_ro(
          "alpha_zero_lift", [](const WingSystem& s) { return s.alphazerolift(); },
          "The wing's angle of zero lift, degrees.")
      .def("planform", &planform, nb::sig("def planform(self) -> tuple[float, float]"),
           "The wing's area and aspect ratio.")
      .def("solve", &solvearrays, "alpha"_a, "deflections"_a,
           nb::sig("def solve(self, alpha: numpy.typing.NDArray[numpy.float64], "
                   "deflections: numpy.typing.NDArray[numpy.float64]) -> "
                   "dict[str, numpy.ndarray]"),
           "The solutions at K angles of attack (degrees) with K rows of deflections (one "
           "column a control): cl, cd, e, rolling_moment (K) and coefficients (K x terms).")
      .def("distributions", &distributions, "alpha"_a, "deflections"_a, "y"_a,
           nb::sig("def distributions(self, alpha: numpy.typing.NDArray[numpy.float64], "
                   "deflections: numpy.typing.NDArray[numpy.float64], "
                   "y: numpy.typing.ArrayLike) -> dict[str, numpy.ndarray]"),
           "ccl, section_cl and induced_angle (degrees) of the K cases at the stations y, "
           "K x stations.")
      .def("deck", &deckofcase, "alpha"_a, "deflections"_a, "stations"_a, "terms"_a, "title"_a,
           nb::sig("def deck(self, alpha: float, deflections: numpy.typing.ArrayLike, "
                   "stations: int, terms: int, title: str) -> Deck"),
           "The deck of one case's loading for vortlin (0 stations or terms: chosen for it).")
      .def("stall", &stall, "section_cl_max"_a,
           nb::sig("def stall(self, section_cl_max: float) -> tuple[float, float, float]"),
           "Where a section first reaches section_cl_max as the angle rises: (y, alpha in "
           "degrees, the wing's CL).");
}

}  // namespace vortlinpython
