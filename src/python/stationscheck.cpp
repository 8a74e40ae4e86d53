// vortlin._vortlin.StationsCheck: the checks of many loadings at the same
// stations (check/batchcheck.hpp), each row what check() gives the deck
// of those stations and that loading: the loading's own values, the
// double-precision fit and the verdict, judged by the checker's own code.
#include <nanobind/ndarray.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/floatingflags.hpp"
#include "base/runending.hpp"
#include "base/threadpolicy.hpp"
#include "check/batchcheck.hpp"
#include "python/bindings.hpp"
#include "python/converters.hpp"
#include "vortlin/series.hpp"

namespace vortlinpython {

using namespace nb::literals;

namespace {

namespace floatingflags = vortlindrag::floatingflags;

using InRows = nb::ndarray<const float, nb::ndim<2>, nb::c_contig, nb::device::cpu>;

// The exception keeps its own copy of the text, so a message built in a temporary string can be
// passed. It becomes Python's ValueError, so it must be thrown while the lock is held.
[[noreturn]] void valueerror(const std::string& text) { throw nb::value_error(text.c_str()); }

// Builds the object in the storage nanobind has already set aside for self. Until the last line
// nothing lives there, so a y that fails to convert leaves no half-made object behind.
void initcheck(vortlincheck::BatchCheck* self, nb::handle y, float span, float sref,
               bool symmetric, std::int32_t terms) {
  const InArray1<float> ya = asarray<float>(y, "y");
  vortlin::DeckRecord stations;
  // The loads' positions are copied, so the record does not depend on the caller's array, which
  // may change or go away later.
  stations.y.assign(ya.data(), ya.data() + ya.shape(0));
  stations.span = span;
  stations.sref = sref;
  stations.symloading = vortlin::symloadingflag(symmetric);
  stations.nterms = terms;
  new (self) vortlincheck::BatchCheck(std::move(stations));
}

// The first load that is not finite, named by its row and station.
void checkfinite(const InRows& loads) {
  const std::size_t columns = loads.shape(1);
  // Contiguous rows can be walked as one run. With no columns or no rows the run is empty, so the
  // division by columns below is never reached with zero.
  const std::span<const float> all(loads.data(), loads.shape(0) * columns);
  for (std::size_t n = 0; n < all.size(); ++n) {
    // A double such as 1e39 is beyond the largest float, about 3.4e38, and so would be infinite
    // once stored as one.
    if (!std::isfinite(all[n])) {
      // The flat index gives back row and station: with 5 columns, n = 13 is row 13 / 5 = 2 and
      // station 13 % 5 = 3, reported as loads[2, 3].
      valueerror("loads[" + std::to_string(n / columns) + ", " + std::to_string(n % columns) +
                 "] is " + (std::isnan(all[n]) ? "not a number" : "infinite") +
                 " as a 32-bit float; a deck's loads are finite");
    }
  }
}

// A view of all the elements whatever the number of dimensions, without a copy. The array must
// outlive the span.
template <class T>
std::span<const T> flat(const nb::ndarray<const T, nb::c_contig, nb::device::cpu>& a) {
  return {a.data(), a.size()};
}

// The row checks as NumPy arrays, under the names Stations.check gives them.
nb::dict rowarrays(const std::vector<vortlincheck::RowCheck>& rows) {
  const std::size_t count = rows.size();
  std::vector<double> loadingcl(count), loadingcd(count), loadinge(count), cllo(count),
      clhi(count), cdlo(count), cdhi(count), exactcl(count), exactcd(count), residual(count);
  // Bytes rather than bool, since std::vector<bool> packs its bits and has no plain array of
  // elements to hand over.
  std::vector<std::uint8_t> tiploaded(count), certified(count), agree(count);
  std::vector<std::string> verdicts(count);
  nb::list reasons;
  constexpr double notanumber = std::numeric_limits<double>::quiet_NaN();
  for (std::size_t k = 0; k < count; ++k) {
    const vortlincheck::RowCheck& r = rows[k];
    loadingcl[k] = r.loading.cl;
    loadingcd[k] = r.loading.cd;
    loadinge[k] = r.loading.e;
    cllo[k] = r.loading.clinterval.lo;
    clhi[k] = r.loading.clinterval.hi;
    cdlo[k] = r.loading.cdinterval.lo;
    cdhi[k] = r.loading.cdinterval.hi;
    tiploaded[k] = r.loading.tiploaded;
    // As the checker's JSON gives them: only where certified.
    exactcl[k] = r.exact.certified ? r.exactcl : notanumber;
    exactcd[k] = r.exact.certified ? r.exactcd : notanumber;
    certified[k] = r.exact.certified;
    residual[k] = r.singleresidual;
    agree[k] = r.verdict.agree;
    verdicts[k] = r.text;
    // A row without reasons still gets an entry, an empty tuple, so that reasons[k] stays in step
    // with row k of the arrays.
    nb::list kinds;
    for (const vortlincheck::Reason& reason : r.verdict.reasons) {
      kinds.append(vortlincheck::kindname(reason.kind));
    }
    reasons.append(nb::tuple(kinds));
  }
  nb::dict d;
  // The columns are moved out from here on, so the vectors must not be read again below.
  d["loading_cl"] = owned(std::move(loadingcl));
  d["loading_cd"] = owned(std::move(loadingcd));
  d["loading_e"] = owned(std::move(loadinge));
  d["loading_cl_low"] = owned(std::move(cllo));
  d["loading_cl_high"] = owned(std::move(clhi));
  d["loading_cd_low"] = owned(std::move(cdlo));
  d["loading_cd_high"] = owned(std::move(cdhi));
  d["tip_loaded"] = owned(std::move(tiploaded));
  d["exact_cl"] = owned(std::move(exactcl));
  d["exact_cd"] = owned(std::move(exactcd));
  d["certified"] = owned(std::move(certified));
  d["largest_residual"] = owned(std::move(residual));
  d["agree"] = owned(std::move(agree));
  d["verdicts"] = verdicts;
  d["reasons"] = reasons;
  return d;
}

// The report's fits of the loadings by the stations' own batch fit
// (FactorisedStations.fit_arrays), then the rows' checks with the lock
// released.
nb::dict checkrows(const vortlincheck::BatchCheck& batch, nb::handle stations,
                   const InRows& loads, double tolerance, std::int32_t threads) {
  checktolerance(tolerance);
  // The count settled here replaces the argument, so the fit, the condition and the checks are all
  // given the same one.
  threads = threadcount(threads);
  const std::size_t points = batch.stations().y.size();
  if (loads.shape(1) != points) {
    valueerror("each loading must have one load per station: " + std::to_string(points) +
               " stations but loadings of " + std::to_string(loads.shape(1)));
  }
  checkfinite(loads);
  // This calls back into Python, so it must come before the lock is released. The tuple also keeps
  // the fitted arrays alive while the checks read them.
  const nb::tuple fits = nb::cast<nb::tuple>(stations.attr("fit_arrays")(loads, threads));
  using InFloats = nb::ndarray<const float, nb::c_contig, nb::device::cpu>;
  const auto coeff = nb::cast<InFloats>(fits[0]);
  const auto cl = nb::cast<InFloats>(fits[1]);
  const auto cd = nb::cast<InFloats>(fits[2]);
  const float condition = nb::cast<float>(stations.attr("condition")(threads));
  const auto terms = static_cast<std::size_t>(batch.stations().nterms);
  // The coefficients come as one run of terms for each loading: 3 loadings at 8 terms need 24.
  // Another count means the fits do not belong to this batch's terms.
  if (coeff.size() != loads.shape(0) * terms) {
    valueerror("the stations' fits have " + std::to_string(coeff.size()) +
               " coefficients, not " + std::to_string(terms) + " a loading: other stations");
  }

  // Sized before the check, one element a loading, as the check writes its results into these
  // rows.
  std::vector<vortlincheck::RowCheck> rows(loads.shape(0));
  bool complete = false;
  {
    // No Python object may be made or changed in this block. The spans point into arrays whose
    // handles are held outside it.
    nb::gil_scoped_release unlocked;
    // The floating-point flags raised before the call are remembered, then put back after a clear,
    // so that those raised by the checks do not reach the caller.
    const std::uint32_t callerflags = floatingflags::raised();
    complete = batch.check({loads.data(), loads.size()},
                           {flat(coeff), flat(cl), flat(cd), condition}, tolerance, threads, rows);
    floatingflags::clear();
    floatingflags::raise(callerflags);
  }
  // Raised only after the block has ended, since a Python error needs the lock again.
  if (!complete) raise(stopproblem(base::Stop::outofmemory));
  nb::dict d = rowarrays(rows);
  // The report's own values are the very objects fit_arrays returned, set beside the checker's
  // columns for comparison.
  d["cl"] = fits[1];
  d["cd"] = fits[2];
  return d;
}

}  // namespace

void bindstationscheck(nb::module_& m) {
  // The default tolerance is written into the signature from the same constant that sets the
  // argument's default below, so the two cannot differ. Being static, the text lasts as long as
  // the program.
  static const std::string checksignature =
      "def check(self, stations: FactorisedStations, "
      "loads: numpy.typing.NDArray[numpy.float32], *, tolerance: float = " +
      pythonnumber(vortlincheck::defaulttolerance) + ", threads: int = 0) -> dict[str, typing.Any]";
  nb::class_<vortlincheck::BatchCheck>(
      m, "StationsCheck",
      "The checks of many loadings at a deck's stations, span, area, terms and symmetry:\n"
      "the loading's own values and the double-precision fit of each, and the checker's\n"
      "verdict. vortlin.Stations.check is made on it.")
      .def("__init__", &initcheck, "y"_a, nb::kw_only(), "span"_a, "sref"_a, "symmetric"_a,
           "terms"_a,
           nb::sig("def __init__(self, y: numpy.typing.ArrayLike, *, span: float, sref: float, "
                   "symmetric: bool, terms: int) -> None"),
           "The stations as FactorisedStations holds them (float32), with its terms.")
      .def("check", &checkrows, "stations"_a, "loads"_a, nb::kw_only(),
           "tolerance"_a = vortlincheck::defaulttolerance, "threads"_a = base::defaultcount,
           nb::sig(checksignature.c_str()),
           "The checks of the loadings, one a row of the C-contiguous float32 array loads,\n"
           "with the report's fits from stations.fit_arrays: a dict of NumPy arrays (and\n"
           "lists of the verdicts and their reasons' kinds). ValueError for a tolerance\n"
           "below zero or not finite, threads below zero, loadings of another width or a\n"
           "load that is not finite.");
}

}  // namespace vortlinpython
