// vortlin._vortlin.FactorisedStations: the fits of many loadings at the same
// stations from one factorised system (vortlin/factorised.hpp), with every
// loading's coefficients, CL, CD, simple CD and flags bit for bit those of
// fit() on a deck with those stations and loads; and the controls of the
// process's cache of systems (vortlin/systemcache.hpp).
#include <nanobind/ndarray.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/floatingflags.hpp"
#include "base/runending.hpp"
#include "base/threadpolicy.hpp"
#include "python/bindings.hpp"
#include "precisefit/sharedcache.hpp"
#include "python/converters.hpp"
#include "vortlin/factorised.hpp"
#include "vortlin/limits.hpp"
#include "vortlin/series.hpp"
#include "vortlin/systemcache.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlinpython {

using namespace nb::literals;

namespace {

namespace floatingflags = vortlindrag::floatingflags;

using InLoads = nb::ndarray<const float, nb::ndim<2>, nb::c_contig, nb::device::cpu>;

// The fits of a batch of loadings, row after row.
struct Batch {
  std::size_t count = 0;
  std::vector<float> coeff, cl, cd, simplecd;
  std::vector<std::uint32_t> flags;
};

// The stations, span, reference area, terms and symmetry of a deck without
// its loads, and the factorised system of their fit, made when first needed
// through the process's cache and then held: one factorisation per object
// even with the cache off.
class Stations {
public:
  Stations(std::vector<float> y, float span, float sref, bool symmetric, std::int32_t terms,
           vortlindrag::Kernel kernel)
      : y_(std::move(y)), span_(span), sref_(sref),
        symloading_(vortlin::symloadingflag(symmetric)), terms_(terms), kernel_(kernel) {}

  const std::vector<float>& y() const { return y_; }
  float span() const { return span_; }
  float sref() const { return sref_; }
  bool symmetric() const { return vortlin::issymmetric(symloading_); }
  std::int32_t terms() const { return terms_; }
  vortlindrag::Kernel kernel() const { return kernel_; }

  // Called with the interpreter's lock released. A system that could not
  // have its arrays is not held, so that a later call tries again.
  std::shared_ptr<const vortlindrag::FactorisedSystem> system(std::int32_t threads) const {
    std::lock_guard<std::mutex> held(lock_);
    if (system_) return system_;
    vortlindrag::Context ctx;
    ctx.kernel = kernel_;
    ctx.threads = threads;
    auto made = vortlindrag::processcache().system(y_, span_, terms_, symloading_, ctx);
    if (made->complete()) system_ = made;
    return made;
  }

  // Nothing fitted (and false) when an array could not be had.
  bool fit(std::span<const float> loads, std::size_t count, std::int32_t threads,
           Batch& out) const {
    const std::uint32_t callerflags = floatingflags::raised();
    const auto fitted = system(threads);
    bool missing = !fitted->complete();
    if (!missing && count > 0) {
      const auto terms = static_cast<std::size_t>(terms_);
      out.count = count;
      out.coeff.assign(count * terms, 0.0f);
      out.cl.assign(count, 0.0f);
      out.cd.assign(count, 0.0f);
      out.simplecd.assign(count, 0.0f);
      out.flags.assign(count, 0);
      std::vector<float> drag(count);
      vortlindrag::Context ctx;
      ctx.threads = threads;
      ctx.arrayfailure = [&missing](vortlindrag::ArrayFailure) { missing = true; };
      fitted->fit(loads, sref_, {out.coeff, out.cl, out.cd, drag, out.flags}, ctx);
      // The simple CD as a single fit makes it from its drag, with the flags
      // that division raises counted for its own loading.
      for (std::size_t k = 0; k < count && !missing; ++k) {
        floatingflags::clear();
        out.simplecd[k] = vortlindrag::dragcoefficient(drag[k], sref_);
        out.flags[k] |= floatingflags::raised() & vortlindrag::fitflags::reported;
      }
    }
    floatingflags::clear();
    floatingflags::raise(callerflags);
    return !missing;
  }

  float condition(std::int32_t threads) const { return system(threads)->condition(); }

private:
  std::vector<float> y_;
  float span_;
  float sref_;
  std::int32_t symloading_;
  std::int32_t terms_;
  vortlindrag::Kernel kernel_;
  mutable std::mutex lock_;
  mutable std::shared_ptr<const vortlindrag::FactorisedSystem> system_;
};

[[noreturn]] void valueerror(const std::string& text) { throw nb::value_error(text.c_str()); }

void checkfinite(std::span<const float> values, const char* name) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!std::isfinite(values[i])) {
      valueerror(std::string(name) + "[" + std::to_string(i) + "] is " +
                 (std::isnan(values[i]) ? "not a number" : "infinite") + " as a 32-bit float");
    }
  }
}

void initstations(Stations* s, nb::handle y, float span, float sref, bool symmetric,
                  std::optional<std::int64_t> terms, const std::string& kernel) {
  const InArray1<float> ya = asarray<float>(y, "y");
  const std::span<const float> stations = values(ya);
  if (stations.size() > static_cast<std::size_t>(vortlin::maxloadingpoints)) {
    valueerror("a loading has at most " + std::to_string(vortlin::maxloadingpoints) +
               " stations; y has " + std::to_string(stations.size()));
  }
  checkfinite(stations, "y");
  if (!std::isfinite(span)) valueerror("span must be finite as a 32-bit float");
  if (!std::isfinite(sref)) valueerror("sref must be finite as a 32-bit float");
  if (terms && (*terms < 1 || *terms > INT32_MAX)) {
    valueerror("terms must be a positive 32-bit integer, not " + std::to_string(*terms));
  }
  // The deck reader's rule for no TERMS, and the size the fit can take.
  vortlin::DeckRecord record;
  record.y.assign(stations.begin(), stations.end());
  record.npts = static_cast<std::int32_t>(stations.size());
  record.nterms = terms ? static_cast<std::int32_t>(*terms) : 0;
  vortlin::applytermsrule(record);
  if (const Problem p = fitproblem(record)) {
    valueerror(std::to_string(record.nterms) + " terms are more than vortlin can fit with " +
               std::to_string(record.npts) + " stations");
  }
  const vortlindrag::Kernel chosen = fitsettings(kernel, 0).kernel;
  new (s) Stations(std::move(record.y), span, sref, symmetric, record.nterms, chosen);
}

Batch fitbatch(const Stations& s, const InLoads& loads, std::int32_t threads) {
  threads = threadcount(threads);
  const std::size_t count = loads.shape(0);
  if (loads.shape(1) != s.y().size()) {
    valueerror("each loading must have one load per station: " + std::to_string(s.y().size()) +
               " stations but loadings of " + std::to_string(loads.shape(1)));
  }
  Batch b;
  bool complete = false;
  {
    nb::gil_scoped_release unlocked;
    complete = s.fit({loads.data(), count * s.y().size()}, count, threads, b);
  }
  if (!complete) raise(stopproblem(base::Stop::outofmemory));
  return b;
}

// (coefficients, cl, cd, simple_cd, flags) of a batch as NumPy arrays.
nb::tuple fitarrays(const Stations& s, const InLoads& loads, std::int32_t threads) {
  Batch b = fitbatch(s, loads, threads);
  const std::size_t count = loads.shape(0);
  return nb::make_tuple(owned2(std::move(b.coeff), count, static_cast<std::size_t>(s.terms())),
                        owned(std::move(b.cl)), owned(std::move(b.cd)),
                        owned(std::move(b.simplecd)), owned(std::move(b.flags)));
}

// One loading's results of a batch, and what its Fit takes from the stations.
struct FitValues {
  std::span<const float> coeff;
  float cl = 0.0f;
  float cd = 0.0f;
  float simplecd = 0.0f;
  float condition = 0.0f;
  float simplecondition = 0.0f;
  std::uint32_t flags = 0;
  float span = 1.0f;
  float sref = 1.0f;
  bool symmetric = true;
};

// The Fit of one loading, as fit() makes it for a deck.
Fit fitof(const FitValues& v) {
  Fit f;
  vortlinfits::RunFits& r = f.results;
  r.coeff.assign(v.coeff.begin(), v.coeff.end());
  r.conditions = {v.condition};
  r.simpleconditions = {v.simplecondition};
  r.result = {v.cl, v.cd};
  r.simplecd = v.simplecd;
  r.flags = v.flags;
  f.span = v.span;
  f.sref = v.sref;
  f.symloading = vortlin::symloadingflag(v.symmetric);
  return f;
}

// A Fit for each loading of a batch.
std::vector<Fit> fitobjects(const Stations& s, const InLoads& loads, std::int32_t threads) {
  const Batch b = fitbatch(s, loads, threads);
  const float condition = s.condition(threads);
  const auto terms = static_cast<std::size_t>(s.terms());
  std::vector<Fit> fits;
  fits.reserve(b.count);
  for (std::size_t k = 0; k < b.count; ++k) {
    fits.push_back(fitof({std::span<const float>(b.coeff).subspan(k * terms, terms), b.cl[k],
                          b.cd[k], b.simplecd[k], condition, condition, b.flags[k], s.span(),
                          s.sref(), s.symmetric()}));
  }
  return fits;
}

// The Fit of row k of a Python Fits.
Fit fitofrow(nb::handle coefficients, float cl, float cd, float simplecd, std::uint32_t flags,
             float condition, float simplecondition, float span, float sref, bool symmetric) {
  const InArray1<float> coeff = asarray<float>(coefficients, "coefficients");
  return fitof({values(coeff), cl, cd, simplecd, condition, simplecondition, flags, span, sref,
                symmetric});
}

// The process's two caches of systems: the single-precision fits'
// factorised systems and the double-precision fit's, which the checks take.
enum class Cache { single, precise };

Cache cachenamed(const std::string& which) {
  if (which == "single") return Cache::single;
  if (which == "double") return Cache::precise;
  valueerror("the cache is 'single' or 'double', not '" + which + "'");
}

nb::dict cachecounts(const std::string& which) {
  const Cache cache = cachenamed(which);
  vortlindrag::CacheCounts c;
  {
    nb::gil_scoped_release unlocked;
    if (cache == Cache::single) {
      c = vortlindrag::processcache().counts();
    } else {
      const vortlinprecise::SharedCounts s = vortlinprecise::sharedcounts();
      c = {s.hits, s.misses, s.evictions, s.systems, s.bytes};
    }
  }
  nb::dict d;
  d["hits"] = c.hits;
  d["misses"] = c.misses;
  d["evictions"] = c.evictions;
  d["systems"] = c.systems;
  d["bytes"] = c.bytes;
  return d;
}

}  // namespace

void bindstations(nb::module_& m) {
  // The bit of each reported flag in a batch's flags, in the order of the
  // program's note: the one table the note and Fit.flags are written from.
  nb::dict flagbits;
  for (const auto& named : vortlindrag::floatingflags::reported) {
    flagbits[named.shortname] = named.flag;
  }
  m.attr("flag_bits") = flagbits;

  nb::class_<Stations>(m, "FactorisedStations",
                       "The stations, span, area, terms and symmetry of a deck without its loads,\n"
                       "and the factorised system of their fit, made at the first fit through the\n"
                       "process's cache of systems. vortlin.Stations is made on it.")
      .def("__init__", &initstations, "y"_a, nb::kw_only(), "span"_a, "sref"_a, "symmetric"_a,
           "terms"_a = nb::none(), "kernel"_a,
           nb::sig("def __init__(self, y: numpy.typing.ArrayLike, *, span: float, sref: float, "
                   "symmetric: bool, terms: int | None = None, kernel: str) -> None"),
           "ValueError for more than 1000 stations, stations, span or area that are not\n"
           "finite, terms below 1 or too many to fit, or an unknown kernel.")
      .def_prop_ro(
          "y", [](const Stations& s) { return view(s.y()); }, "The stations, float32, read-only.")
      .def_prop_ro(
          "span", [](const Stations& s) { return f32(s.span()); },
          nb::for_getter(nb::sig("def span(self, /) -> numpy.float32")), "The full span.")
      .def_prop_ro(
          "sref", [](const Stations& s) { return f32(s.sref()); },
          nb::for_getter(nb::sig("def sref(self, /) -> numpy.float32")), "The reference area.")
      .def_prop_ro(
          "symmetric", [](const Stations& s) { return s.symmetric(); }, "True for odd harmonics.")
      .def_prop_ro(
          "terms", [](const Stations& s) { return s.terms(); }, "The number of Fourier terms.")
      .def(
          "condition",
          [](const Stations& s, std::int32_t threads) {
            threads = threadcount(threads);
            float value = 0.0f;
            {
              nb::gil_scoped_release unlocked;
              value = s.condition(threads);
            }
            return f32(value);
          },
          "threads"_a = base::defaultcount, nb::sig("def condition(self, threads: int = 0) -> numpy.float32"),
          "The condition estimate of the fit, factorising the system if it is not yet.")
      .def("fit_arrays", &fitarrays, "loads"_a, "threads"_a = base::defaultcount,
           nb::sig("def fit_arrays(self, loads: numpy.typing.NDArray[numpy.float32], "
                   "threads: int = 0) -> tuple[numpy.typing.NDArray[numpy.float32], "
                   "numpy.typing.NDArray[numpy.float32], numpy.typing.NDArray[numpy.float32], "
                   "numpy.typing.NDArray[numpy.float32], numpy.typing.NDArray[numpy.uint32]]"),
           "(coefficients, cl, cd, simple_cd, flags) of the loadings, one a row of the\n"
           "C-contiguous float32 array loads; flags as bits (1 invalid, 2 denormal,\n"
           "4 divide by zero, 8 overflow, 16 underflow).")
      .def("fits", &fitobjects, "loads"_a, "threads"_a = base::defaultcount,
           nb::sig("def fits(self, loads: numpy.typing.NDArray[numpy.float32], "
                   "threads: int = 0) -> list[Fit]"),
           "A Fit for each loading, a row of the C-contiguous float32 array loads.");

  m.def("fit_of_row", &fitofrow, "coefficients"_a, "cl"_a, "cd"_a, "simple_cd"_a, "flags"_a,
        "condition"_a, "simple_condition"_a, "span"_a, "sref"_a, "symmetric"_a);

  // Called by the package's own functions of the same names (vortlin/cache.py),
  // which hold their documentation.
  m.def("cache_counts", &cachecounts, "which"_a = "single");
  m.def(
      "cache_bound",
      [](const std::string& which) {
        return cachenamed(which) == Cache::single ? vortlindrag::processcache().bound()
                                                  : vortlinprecise::sharedcachebound();
      },
      "which"_a = "single");
  m.def(
      "set_cache_bound",
      [](std::size_t bytes) {
        nb::gil_scoped_release unlocked;  // a thread building a system may hold a cache
        vortlindrag::processcache().setbound(bytes);
        vortlinprecise::setsharedbound(bytes);
      },
      "nbytes"_a);
  m.def(
      "clear_cache",
      [] {
        nb::gil_scoped_release unlocked;
        vortlindrag::processcache().clear();
        vortlinprecise::clearshared();
      });
}

}  // namespace vortlinpython
