// vortlin._vortlin.LoadingEstimator: the loading's own CL, CDi and e with
// their intervals (vortlin/loadingvalues.hpp), for one loading or a batch at
// the same stations.
#include <nanobind/ndarray.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "python/bindings.hpp"
#include "python/converters.hpp"
#include "vortlin/loadingvalues.hpp"

namespace vortlinpython {

using namespace nb::literals;

namespace {

using vortlinprecise::LoadingEstimator;
using vortlinprecise::LoadingValues;

using InLoads = nb::ndarray<const double, nb::ndim<2>, nb::c_contig, nb::device::cpu>;

// The estimator with its number of stations, which values() checks.
struct Estimator {
  LoadingEstimator estimator;
  std::size_t stations = 0;
};

// Converts y under the lock and then builds the estimator without it. unlocked is declared last
// and so destroyed first: the lock is back before stations lets go of its Python array.
Estimator makeestimator(nb::handle y, double span, double sref, bool symmetric) {
  const InArray1<double> stations = asarray<double>(y, "y");
  const std::span<const double> at = values(stations);
  nb::gil_scoped_release unlocked;
  return {LoadingEstimator(at, span, sref, symmetric), at.size()};
}

nb::tuple pair(double a, double b) { return nb::make_tuple(a, b); }

// Values of a single loading as plain Python numbers and pairs. manydict() uses the same keys, so
// a key added or renamed here has to change there too.
nb::dict valuesdict(const Estimator& e, nb::handle ccl) {
  const InArray1<double> loads = asarray<double>(ccl, "ccl");
  // The estimator gets a bare span of loads, so a wrong length has to be caught here, while both
  // counts are at hand for the message.
  if (loads.shape(0) != e.stations) {
    throw nb::value_error(("ccl has " + std::to_string(loads.shape(0)) + " loads for " +
                           std::to_string(e.stations) + " stations")
                              .c_str());
  }
  LoadingValues v;
  {
    nb::gil_scoped_release unlocked;
    v = e.estimator.values(values(loads));
  }
  nb::dict d;
  d["cl"] = v.cl;
  d["cd"] = v.cd;
  d["e"] = v.e;
  d["cl_interval"] = pair(v.clinterval.lo, v.clinterval.hi);
  d["cd_interval"] = pair(v.cdinterval.lo, v.cdinterval.hi);
  d["tip_loaded"] = v.tiploaded;
  d["trefftz"] = pair(v.trefftz.cl, v.trefftz.cd);
  d["series"] = pair(v.series.cl, v.series.cd);
  d["trefftz_half"] = pair(v.trefftzhalf.cl, v.trefftzhalf.cd);
  d["series_half"] = pair(v.serieshalf.cl, v.serieshalf.cd);
  d["series_terms"] = v.seriesterms;
  return d;
}

// The batch's values, field after field: one value a loading, or a pair.
struct Batch {
  // The last six hold two numbers a loading, one after the other: loading r has its pair at 2r and
  // 2r + 1. Three loadings give 3 entries in cl and 6 in clinterval.
  std::vector<double> cl, cd, e, clinterval, cdinterval, trefftz, series, trefftzhalf, serieshalf;
  // Bytes and not vector<bool>, which packs its bits and has no plain array to hand to NumPy;
  // manydict() converts them to bool at the end.
  std::vector<std::uint8_t> tiploaded;
  std::vector<std::int32_t> seriesterms;

  // Appends to every vector at each call, which keeps them all at the same number of loadings.
  // manydict() relies on that when it shapes the pairs into rows.
  void add(const LoadingValues& v) {
    cl.push_back(v.cl);
    cd.push_back(v.cd);
    e.push_back(v.e);
    clinterval.insert(clinterval.end(), {v.clinterval.lo, v.clinterval.hi});
    cdinterval.insert(cdinterval.end(), {v.cdinterval.lo, v.cdinterval.hi});
    trefftz.insert(trefftz.end(), {v.trefftz.cl, v.trefftz.cd});
    series.insert(series.end(), {v.series.cl, v.series.cd});
    trefftzhalf.insert(trefftzhalf.end(), {v.trefftzhalf.cl, v.trefftzhalf.cd});
    serieshalf.insert(serieshalf.end(), {v.serieshalf.cl, v.serieshalf.cd});
    tiploaded.push_back(v.tiploaded ? 1 : 0);
    seriesterms.push_back(v.seriesterms);
  }
};

// Checks the shape under the lock, runs all rows unlocked into a Batch of plain vectors, and makes
// the arrays once the lock is back. No rows give empty arrays.
nb::dict manydict(const Estimator& e, nb::handle loads2d) {
  nb::object numpy = nb::module_::import_("numpy");
  // Brings lists, other number types and strided arrays to row-major float64, the layout InLoads
  // demands and the row arithmetic below depends on. An array already in that form is not copied.
  nb::object a = numpy.attr("ascontiguousarray")(loads2d, "dtype"_a = numpy.attr("float64"));
  const nb::object shape = a.attr("shape");
  // ascontiguousarray leaves a single loading one-dimensional, so it is refused here with a clear
  // message before the cast to InLoads.
  if (nb::len(shape) != 2) throw nb::value_error("loads must be two-dimensional");
  const InLoads loads = nb::cast<InLoads>(a);
  const std::size_t rows = loads.shape(0), columns = loads.shape(1);
  if (columns != e.stations) {
    throw nb::value_error(("each loading has " + std::to_string(columns) + " loads for " +
                           std::to_string(e.stations) + " stations")
                              .c_str());
  }
  Batch b;
  {
    nb::gil_scoped_release unlocked;
    for (std::size_t r = 0; r < rows; ++r) {
      // Row r starts at element r * columns: with 5 columns, row 2 covers elements 10 to 14.
      b.add(e.estimator.values(std::span<const double>(loads.data() + r * columns, columns)));
    }
  }
  nb::dict d;
  d["cl"] = owned(std::move(b.cl));
  d["cd"] = owned(std::move(b.cd));
  d["e"] = owned(std::move(b.e));
  d["cl_interval"] = owned2(std::move(b.clinterval), rows, 2);
  d["cd_interval"] = owned2(std::move(b.cdinterval), rows, 2);
  d["tip_loaded"] = owned(std::move(b.tiploaded)).cast().attr("astype")(numpy.attr("bool_"));
  d["trefftz"] = owned2(std::move(b.trefftz), rows, 2);
  d["series"] = owned2(std::move(b.series), rows, 2);
  d["trefftz_half"] = owned2(std::move(b.trefftzhalf), rows, 2);
  d["series_half"] = owned2(std::move(b.serieshalf), rows, 2);
  d["series_terms"] = owned(std::move(b.seriesterms));
  return d;
}

}  // namespace

void bindloading(nb::module_& m) {
  nb::class_<Estimator>(m, "LoadingEstimator",
                        "The loading's own CL, CDi and e, with their intervals, for loadings "
                        "at the given stations: everything that depends on the stations is "
                        "made once, here.")
      .def("__init__",
           [](Estimator* self, nb::handle y, double span, double sref, bool symmetric) {
             // Builds the estimator in the storage nanobind has set aside for the object.
             // makeestimator() runs first, so an error in it leaves nothing half built there.
             new (self) Estimator(makeestimator(y, span, sref, symmetric));
           },
           "y"_a, "span"_a, "sref"_a, "symmetric"_a,
           nb::sig("def __init__(self, y: numpy.typing.ArrayLike, span: float, sref: float, "
                   "symmetric: bool) -> None"))
      .def_prop_ro(
          "stations", [](const Estimator& e) { return e.stations; }, "The number of stations.")
      .def("values", &valuesdict, "ccl"_a,
           nb::sig("def values(self, ccl: numpy.typing.ArrayLike) -> dict[str, object]"),
           "The values of one loading: cl, cd, e, cl_interval and cd_interval (lo, hi), "
           "tip_loaded, the estimates trefftz, series, trefftz_half and series_half "
           "(cl, cd), and series_terms. ValueError for another number of loads.")
      .def("values_many", &manydict, "loads"_a,
           nb::sig("def values_many(self, loads: numpy.typing.ArrayLike) -> "
                   "dict[str, numpy.ndarray]"),
           "The values of many loadings, one a row of loads: the keys of values(), each an "
           "array with a row a loading (the pairs of two columns).");
}

}  // namespace vortlinpython
