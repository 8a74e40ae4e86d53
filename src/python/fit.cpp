// vortlin.Fit, fit() and report(): the report's fit and the report in Python,
// made by the run's own fits (vortlinfits::makefits) and writers; the
// kernels they may run; the loadings of coefficients.
#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/tuple.h>
#include <nanobind/stl/vector.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/floatingflags.hpp"
#include "base/runending.hpp"
#include "python/bindings.hpp"
#include "python/converters.hpp"
#include "python/reporttext.hpp"
#include "report/programprocedures.hpp"
#include "vortlin/precisefit.hpp"
#include "vortlin/spanwise.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlinpython {

using namespace nb::literals;

namespace {

// Pairs the spelling Python uses with the library's kernel value. The pointers name string
// literals, so they stay valid for the whole process.
struct KernelName {
  const char* name;
  vortlindrag::Kernel kernel;
};
// One table serves three uses: fitsettings() reads names from it, defaultkernel() looks up the
// default in it, and bindfit() publishes it as vortlin.kernels. Its order is the order shown to
// users, and its first row is the fallback of defaultkernel(). The docstring of fit() spells the
// same names out by hand, so a new row needs a change there too.
constexpr std::array kernelnames{KernelName{"automatic", vortlindrag::Kernel::automatic},
                                 KernelName{"reference", vortlindrag::Kernel::reference},
                                 KernelName{"portable", vortlindrag::Kernel::portable},
                                 KernelName{"avx2", vortlindrag::Kernel::avx2},
                                 KernelName{"avx512", vortlindrag::Kernel::avx512}};

}  // namespace

// Turns the Python arguments into settings by a linear search of the table. The comparison is
// exact, so 'AVX2' is refused where 'avx2' is found. Settings other than kernel and threads keep
// their defaults, and fitdeck() sets shared itself afterwards.
vortlinfits::FitSettings fitsettings(const std::string& kernel, std::int32_t threads) {
  if (threads < 0) throw nb::value_error("threads must be 0 (the default count) or positive");
  for (const KernelName& k : kernelnames) {
    if (kernel == k.name) {
      vortlinfits::FitSettings settings;
      settings.kernel = k.kernel;
      settings.threads = threads;
      return settings;
    }
  }
  // Builds the list for the message as 'automatic', 'reference' and so on; the comma is left out
  // only while known is still empty.
  std::string known;
  for (const KernelName& k : kernelnames)
    known += (known.empty() ? "'" : ", '") + std::string(k.name) + "'";
  throw nb::value_error(("unknown kernel '" + kernel + "'; choose one of " + known).c_str());
}

namespace {

// Takes the default from a newly made Context instead of naming it again here, so the Python
// default follows the library's own when that changes.
const char* defaultkernel() {
  for (const KernelName& k : kernelnames) {
    if (k.kernel == vortlindrag::Context{}.kernel) return k.name;
  }
  // Reached only when the Context's default has no row in the table.
  return kernelnames[0].name;
}

// Each fit tells its estimate exactly once.
float estimate(const std::vector<float>& conditions) {
  // An empty list gives NaN, since front() on an empty vector is undefined behaviour.
  return conditions.empty() ? std::nanf("") : conditions.front();
}

// The names of the raised flags among invalid, division by zero, overflow,
// underflow and denormal, in the order of the program's note.
std::vector<std::string> flagnames(std::uint32_t flags) {
  std::vector<std::string> names;
  for (const auto& named : vortlindrag::floatingflags::reported) {
    // Each flag is one bit, tested on its own. With the bits fit_arrays documents, flags of 9 hold
    // 1 and 8 and give 'invalid' and 'overflow'; flags of 0 give an empty list.
    if (flags & named.flag) names.emplace_back(named.shortname);
  }
  return names;
}

// Checks the settings first and the deck second, so a bad kernel name is reported even when the
// deck could not be fitted either. A Fit is returned only when makefits() reports no failure.
Fit fitdeck(const Deck& d, const std::string& kernel, std::int32_t threads) {
  vortlinfits::FitSettings s = fitsettings(kernel, threads);
  s.shared = true;  // a loop of fits at the same stations factorises once
  if (const Problem p = fitproblem(d.record)) raise(p);
  Fit f;
  {
    // The fits run without the interpreter's lock so that other Python threads can go on. The
    // block ends before the failure is looked at, because raising and returning to Python need the
    // lock again.
    nb::gil_scoped_release unlocked;
    f.results = vortlinfits::makefits(d.record, s);
  }
  if (f.results.failure) raise(stopproblem(base::arrayfailurestop(*f.results.failure)));
  // The getters need these three after the deck may be gone: e uses span and sref, while harmonics
  // and symmetric use symloading.
  f.span = d.record.span;
  f.sref = d.record.sref;
  f.symloading = d.record.symloading;
  return f;
}

// Harmonics are counted from j = 1 but stored from index 0. Three symmetric terms give 1, 3, 5 and
// three others 1, 2, 3; a count of 0 skips the loop and gives an empty list.
std::vector<std::int64_t> harmonics(std::size_t count, bool symmetric) {
  std::vector<std::int64_t> n(count);
  for (std::size_t j = 1; j <= count; ++j)
    n[j - 1] = vortlinprecise::harmonic(symmetric, static_cast<std::int64_t>(j));
  return n;
}

// The series of the coefficients at the given stations, in double precision.
template <class T>
Array1<double> seriesat(std::span<const T> coeff, float span, bool symmetric,
                        std::span<const double> y) {
  // Widens the coefficients once, before the loop, so that the sum runs in double whatever T is. A
  // float widens to double exactly.
  const std::vector<double> c(coeff.begin(), coeff.end());
  std::vector<double> ccl(y.size());
  {
    // The loop touches plain memory only, so it can run unlocked; owned() below makes a Python
    // array and has to wait until the lock is back.
    nb::gil_scoped_release unlocked;
    for (std::size_t i = 0; i < y.size(); ++i)
      ccl[i] = vortlinprecise::seriesloading(c, span, symmetric, y[i]);
  }
  return owned(std::move(ccl));
}

// The date-and-time text of a datetime, or of the clock's local time.
std::string datetimetext(nb::handle when) {
  if (when.is_none()) return programprocedures::getdatetimestr();
  // Any object with these attributes will do, not just a datetime. A datetime.date has no hour, so
  // it ends in the type error.
  auto field = [&](const char* name) {
    if (!nb::hasattr(when, name)) throw nb::type_error("when must be a datetime.datetime or None");
    return nb::cast<int>(when.attr(name));
  };
  // Seconds and time zone are not read, so two datetimes that differ only in those give the same
  // header text.
  const int year = field("year"), month = field("month"), day = field("day");
  const int hour = field("hour"), minute = field("minute");
  // A real datetime keeps its month from 1 to 12; the test is for other objects that merely have
  // the same attributes.
  if (month < 1 || month > 12) throw nb::value_error("when has no month from 1 to 12");
  return programprocedures::datetimestr(year, month, day, hour, minute);
}

// Everything that touches Python objects or may throw a Python error is done before the lock is
// released or after it is taken back; reporttext() in between works on C++ values alone.
nb::str report(const Deck& d, nb::handle when, std::optional<std::string> name,
               const std::string& kernel, std::int32_t threads) {
  const vortlinfits::FitSettings s = fitsettings(kernel, threads);
  // A deck without terms skips this check because it still has a report, the header and summary.
  // fitdeck() makes the check for every deck, as it has nothing to return without terms.
  if (d.record.nterms >= 1) {
    if (const Problem p = fitproblem(d.record)) raise(p);
  }
  // Has to come before the lock is released, since it reads attributes of a Python object.
  const std::string datetime = datetimetext(when);
  // Filled in by reporttext() instead of an exception thrown from the unlocked block, and raised
  // once the lock is held again.
  Problem p;
  std::string text;
  {
    nb::gil_scoped_release unlocked;
    // Only None falls back to the deck's own name; an empty string counts as a given name and is
    // shown as it is.
    text = reporttext(d.record, name.value_or(d.name), datetime, s, p);
  }
  if (p) raise(p);
  // Bytes that are not valid UTF-8 become lone surrogates instead of an error: a stray byte E9
  // turns into U+DCE9 and encodes back to E9. That keeps the round trip to the file's bytes exact.
  // steal takes over the new reference the decoder returns without raising its count.
  return nb::steal<nb::str>(
      PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape"));
}

// The library fills y and ccl in place, so points alone sets the length of both, and the two
// vectors then become the returned arrays.
nb::tuple loadingfromcoefficients(nb::handle coefficients, float span, bool symmetric,
                                  std::int64_t points) {
  const InArray1<float> coeff = asarray<float>(coefficients, "coefficients");
  // Must precede the conversion to size_t, where -1 would turn into an enormous length. Zero
  // passes and makes both vectors empty.
  if (points < 0 || points > INT32_MAX)
    throw nb::value_error("points must be a non-negative 32-bit integer");
  std::vector<float> y(static_cast<std::size_t>(points)), ccl(static_cast<std::size_t>(points));
  bool missing = false;
  {
    nb::gil_scoped_release unlocked;
    vortlindrag::Context ctx;
    // The callback is called while the lock is released, so it only sets a flag, and the error is
    // raised after the block. missing is declared outside the block and so outlives the context
    // that refers to it.
    ctx.arrayfailure = [&missing](vortlindrag::ArrayFailure) { missing = true; };
    vortlindrag::defineloadingfromfouriercoeff(values(coeff), span, symmetric ? 1 : 0, y, ccl, ctx);
  }
  if (missing) raise(stopproblem(base::Stop::outofmemory));
  return nb::make_tuple(owned(std::move(y)), owned(std::move(ccl)));
}

// (coefficients, cd, efficiency, span_ratio, cd_span_free) of the least drag
// for the lift and root bending moments of the coefficients' loading.
nb::tuple bendingoptimumvalues(nb::handle coefficients, bool symmetric, double aspectratio) {
  const InArray1<double> c = asarray<double>(coefficients, "coefficients");
  // Declared outside the block so that the result outlives the unlocked part and can be turned
  // into Python objects under the lock.
  vortlinprecise::BendingOptimum b;
  {
    nb::gil_scoped_release unlocked;
    b = vortlinprecise::bendingoptimum(values(c), symmetric, aspectratio);
  }
  // Moving coeff out leaves the other members untouched, so the order in which the arguments are
  // evaluated does not matter.
  return nb::make_tuple(owned(std::move(b.coeff)), b.cd, b.efficiency, b.spanratio, b.spanfreecd);
}

}  // namespace

// defaultkernel() supplies the module attribute, the default arguments and the signature text,
// which keeps the three in agreement.
void bindfit(nb::module_& m) {
  std::vector<std::string> kernels;
  for (const KernelName& k : kernelnames) kernels.emplace_back(k.name);
  // The cast of the vector gives a list; the tuple made from it cannot be altered by Python code.
  m.attr("kernels") = nb::tuple(nb::cast(kernels));
  m.attr("default_kernel") = defaultkernel();


  // No constructor is bound, so Python gets a Fit from a fitting function or by unpickling. The
  // harmonics and flags are worked out at each access and not stored.
  nb::class_<Fit>(m, "Fit", "The report's fit: the digits vortlin prints and computes for a deck.")
      .def_prop_ro(
          "coefficients", [](const Fit& f) { return view(f.results.coeff); },
          "The Fourier coefficients, float32, as in the report's table.")
      .def_prop_ro(
          "harmonics",
          [](const Fit& f) { return owned(harmonics(f.results.coeff.size(), f.symloading != 0)); },
          nb::rv_policy::move,
          "The harmonic number of each coefficient: 1, 3, 5, ... for a symmetric loading, 1, 2, 3, "
          "... otherwise.")
      .def_prop_ro(
          "cl", [](const Fit& f) { return f32(f.results.result.cl); },
          nb::for_getter(nb::sig("def cl(self, /) -> numpy.float32")),
          "The lift coefficient of the report's 'CL=' record.")
      .def_prop_ro(
          "cd", [](const Fit& f) { return f32(f.results.result.cd); },
          nb::for_getter(nb::sig("def cd(self, /) -> numpy.float32")),
          "The induced drag of the report's 'CD=' record.")
      .def_prop_ro(
          "e",
          [](const Fit& f) {
            // Widened before it is squared, so the product is formed in double. A span of 4097
            // squares to 16785409, which a float would round to 16785408.
            const double span = f.span;
            return vortlinprecise::spanefficiency(f.results.result.cl, f.results.result.cd,
                                                  span * span / f.sref);
          },
          "The span efficiency CL**2 / (pi AR CD) of the report's CL and CD, AR = span**2 / sref,\n"
          "in double precision: the 'e' of vortlin-check's single column (Check.single.e).")
      .def_prop_ro(
          "simple_cd", [](const Fit& f) { return f32(f.results.simplecd); },
          nb::for_getter(nb::sig("def simple_cd(self, /) -> numpy.float32")),
          "The drag of the one-call drag function ('CD from the simple function=').")
      .def_prop_ro(
          "condition", [](const Fit& f) { return f32(estimate(f.results.conditions)); },
          nb::for_getter(nb::sig("def condition(self, /) -> numpy.float32")),
          "The condition estimate of the fit (the console's first 'Condition number=').")
      .def_prop_ro(
          "simple_condition",
          [](const Fit& f) { return f32(estimate(f.results.simpleconditions)); },
          nb::for_getter(nb::sig("def simple_condition(self, /) -> numpy.float32")),
          "The condition estimate of the one-call drag function's own fit.")
      .def_prop_ro(
          "symmetric", [](const Fit& f) { return f.symloading != 0; },
          "True for odd harmonics only.")
      .def_prop_ro(
          "span", [](const Fit& f) { return f32(f.span); },
          nb::for_getter(nb::sig("def span(self, /) -> numpy.float32")), "The deck's span.")
      .def_prop_ro(
          "flags",
          [](const Fit& f) {
            return nb::tuple(nb::cast(flagnames(f.results.flags)));
          },
          nb::for_getter(nb::sig("def flags(self, /) -> tuple[str, ...]")),
          "The floating-point exceptions the fits raised, in the order of the program's note:\n"
          "'invalid', 'divide_by_zero', 'overflow', 'underflow', 'denormal'.")
      .def("__repr__",
           [](const Fit& f) {
             return "Fit(cl=" + shortest(f.results.result.cl) + ", cd=" + shortest(f.results.result.cd) +
                    ", terms=" + std::to_string(f.results.coeff.size()) + ")";
           })
      .def("__getstate__", &fitstate)
      .def("__setstate__", [](Fit& f, const nb::tuple& s) {
        // nanobind hands __setstate__ storage in which no Fit has been built yet. The placement
        // new has to come first, because restorefit() assigns to vectors that must already exist.
        new (&f) Fit();
        restorefit(f, s);
      });

  m.def("fit", &fitdeck, "deck"_a, nb::kw_only(), "kernel"_a = defaultkernel(), "threads"_a = 0,
        "The report's fit of the deck, bit for bit as vortlin makes it: the coefficients,\n"
        "CL, CD, the one-call drag and both condition estimates.\n\n"
        "kernel chooses the arithmetic of the elimination (vortlin.kernels: 'automatic',\n"
        "'reference', 'portable', 'avx2', 'avx512'; all give the same bits). threads is the most\n"
        "threads the two fits may use (0: OMP_NUM_THREADS, else one per processor); as in\n"
        "the program, the two run side by side where the machine allows, and systems\n"
        "below order 512 are factorised on one thread. Raises DeckError when the deck gives no Fourier terms.");

  // Put together at run time so that the default kernel in the signature is the one really used.
  // nb::sig takes a plain character pointer, and the static string keeps that text alive.
  static const std::string reportsignature =
      "def report(deck: Deck, when: datetime.datetime | None = None, *, name: str | None = None, "
      "kernel: str = '" +
      std::string(defaultkernel()) + "', threads: int = 0) -> str";
  m.def("report", &report, "deck"_a, "when"_a = nb::none(), nb::kw_only(), "name"_a = nb::none(),
        "kernel"_a = defaultkernel(), "threads"_a = 0, nb::sig(reportsignature.c_str()),
        "The report vortlin writes for the deck (vortlin.out), made in-process by the\n"
        "program's own writers: every record ends in CR LF, and\n"
        "text.encode('utf-8', 'surrogateescape') gives the file's bytes.\n\n"
        "when: the date and time the header shows (a datetime; None: the local time\n"
        "now). name: the input file the header shows (None: the name the deck was\n"
        "read under, empty for a deck made from arrays). A deck with no Fourier terms\n"
        "gives what the program leaves then: the header and the input summary.");

  // points has no default although it follows symmetric, which has one; that works because both
  // can only be given by name.
  m.def(
      "loading_from_coefficients", &loadingfromcoefficients, "coefficients"_a, "span"_a,
      nb::kw_only(), "symmetric"_a = true, "points"_a,
      nb::sig("def loading_from_coefficients(coefficients: numpy.typing.ArrayLike, span: float, *, "
              "symmetric: bool = True, points: int) -> tuple[numpy.typing.NDArray[numpy.float32], "
              "numpy.typing.NDArray[numpy.float32]]"),
      "The library's rebuilding of a loading: points stations evenly spaced in angle\n"
      "from the tip to the plane of symmetry (symmetric) or to the other tip, and the\n"
      "loads the float32 coefficients describe there. Returns (y, ccl), float32.");

  m.def(
      "series_loading",
      [](nb::handle coefficients, float span, nb::handle y, bool symmetric) {
        // Both conversions need the lock, so they are made here. The two locals also keep the
        // arrays alive while seriesat() reads them through spans with the lock released.
        const InArray1<double> c = asarray<double>(coefficients, "coefficients");
        const InArray1<double> stations = asarray<double>(y, "y");
        return seriesat<double>(values(c), span, symmetric, values(stations));
      },
      "coefficients"_a, "span"_a, "y"_a, nb::kw_only(), "symmetric"_a = true,
      nb::sig("def series_loading(coefficients: numpy.typing.ArrayLike, span: float, "
              "y: numpy.typing.ArrayLike, *, symmetric: bool = True) -> "
              "numpy.typing.NDArray[numpy.float64]"),
      "The loading 4 span sum coeff(j) sin(n(j) theta) at the stations y, in double precision.");

  m.def("bending_optimum_values", &bendingoptimumvalues, "coefficients"_a, nb::kw_only(),
        "symmetric"_a, "aspect_ratio"_a,
        nb::sig("def bending_optimum_values(coefficients: numpy.typing.ArrayLike, *, "
                "symmetric: bool, aspect_ratio: float) -> "
                "tuple[numpy.typing.NDArray[numpy.float64], float, float, float, float]"),
        "The least induced drag for the lift and root bending moments of the loading the\n"
        "coefficients describe: (coefficients, cd, efficiency, span_ratio, cd_span_free).\n"
        "vortlin.bending_optimum() and Check.bending_optimum are made from it.");
}

}  // namespace vortlinpython
