// vortlin._vortlin: the Python face of the deck reader, the report's fit and
// the check. Every computation runs with the interpreter's lock released; the
// objects handed out are immutable, so any number of Python threads may use
// them at once.
#include <nanobind/nanobind.h>
#include <nanobind/ndarray.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/tuple.h>
#include <nanobind/stl/vector.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "check/checkreport.hpp"
#include "check/comparison.hpp"
#include "check/loadingplot.hpp"
#include "python/deckinput.hpp"
#include "python/reportfit.hpp"
#include "python/reporttext.hpp"
#include "report/programprocedures.hpp"
#include "vortlin/precisefit.hpp"
#include "vortlin/vortlindrag.hpp"

namespace nb = nanobind;
using namespace nb::literals;

namespace {

using vortlinpython::Deck;
using vortlinpython::Problem;
using vortlinpython::ProblemKind;
using vortlinpython::ReportFit;

template <class T>
using Array1 = nb::ndarray<nb::numpy, T, nb::ndim<1>>;
template <class T>
using InArray1 = nb::ndarray<const T, nb::ndim<1>, nb::c_contig, nb::device::cpu>;

// A read-only NumPy view of a vector of the object a property is read from
// (the property's policy makes that object the array's owner).
template <class T>
Array1<const T> view(const std::vector<T>& values) {
  static const T none{};
  return Array1<const T>(values.empty() ? &none : values.data(), {values.size()});
}

// A NumPy array that owns its values.
template <class T>
Array1<T> owned(std::vector<T> values) {
  auto* held = new std::vector<T>(std::move(values));
  nb::capsule owner(held, [](void* p) noexcept { delete static_cast<std::vector<T>*>(p); });
  return Array1<T>(held->data(), {held->size()}, owner);
}

template <class T>
std::span<const T> values(const InArray1<T>& a) {
  return {a.data(), a.shape(0)};
}

template <class T>
nb::bytes tobytes(const std::vector<T>& v) {
  return nb::bytes(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
}

template <class T>
std::vector<T> frombytes(const nb::bytes& b) {
  std::vector<T> v(b.size() / sizeof(T));
  if (!v.empty()) std::memcpy(v.data(), b.c_str(), v.size() * sizeof(T));
  return v;
}

nb::object deckerror;  // vortlin.DeckError, made at import

// A 32-bit value as a NumPy float32 scalar, so that it prints its own digits.
nb::object f32(float value) { return nb::module_::import_("numpy").attr("float32")(value); }

std::string shortest(float value) { return nb::cast<std::string>(nb::str(f32(value))); }

[[noreturn]] void raise(const Problem& p) {
  PyObject* type = deckerror.ptr();
  switch (p.kind) {
    case ProblemKind::missingfile:
      type = PyExc_FileNotFoundError;
      break;
    case ProblemKind::nomemory:
      type = PyExc_MemoryError;
      break;
    case ProblemKind::badvalue:
      type = PyExc_ValueError;
      break;
    case ProblemKind::baddeck:
    case ProblemKind::none:
      break;
  }
  PyErr_SetString(type, p.message.c_str());
  throw nb::python_error();
}

// --- kernels and threads ---

struct KernelName {
  const char* name;
  vortlindrag::Kernel kernel;
};
constexpr std::array kernelnames{KernelName{"automatic", vortlindrag::Kernel::automatic},
                                 KernelName{"reference", vortlindrag::Kernel::reference},
                                 KernelName{"portable", vortlindrag::Kernel::portable},
                                 KernelName{"avx2", vortlindrag::Kernel::avx2}};

vortlinpython::FitSettings settings(const std::string& kernel, std::int32_t threads) {
  if (threads < 0) throw nb::value_error("threads must be 0 (the default count) or positive");
  for (const KernelName& k : kernelnames) {
    if (kernel == k.name) return {k.kernel, threads};
  }
  std::string known;
  for (const KernelName& k : kernelnames)
    known += (known.empty() ? "'" : ", '") + std::string(k.name) + "'";
  throw nb::value_error(("unknown kernel '" + kernel + "'; choose one of " + known).c_str());
}

const char* defaultkernel() {
  for (const KernelName& k : kernelnames) {
    if (k.kernel == vortlindrag::Context{}.kernel) return k.name;
  }
  return kernelnames[0].name;
}

// --- the deck ---

nb::tuple deckstate(const Deck& d) {
  const vortlin::DeckRecord& r = d.record;
  return nb::make_tuple(r.title, r.sref, r.span, r.nterms, r.npts, tobytes(r.y), tobytes(r.ccl),
                        r.symloading, d.name);
}

void restoredeck(Deck& d, const nb::tuple& state) {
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

// A one-dimensional contiguous array of T from any sequence of numbers; no
// copy when it already is one.
template <class T>
InArray1<T> asarray(nb::handle values, const char* name) {
  nb::object numpy = nb::module_::import_("numpy");
  nb::object dtype = numpy.attr(std::is_same_v<T, float> ? "float32" : "float64");
  nb::object a = numpy.attr("ascontiguousarray")(values, "dtype"_a = dtype);
  const nb::object shape = a.attr("shape");
  if (nb::len(shape) != 1) {
    const std::string text =
        std::string(name) + " must be one-dimensional, not of shape " + nb::str(shape).c_str();
    throw nb::value_error(text.c_str());
  }
  return nb::cast<InArray1<T>>(a);
}

void makedeck(Deck* d, nb::handle y, nb::handle ccl, float span, float sref, bool symmetric,
              std::optional<std::int64_t> terms, const std::string& title) {
  const InArray1<float> ya = asarray<float>(y, "y");
  const InArray1<float> ccla = asarray<float>(ccl, "ccl");
  new (d) Deck();
  vortlinpython::DeckValues v{values(ya), values(ccla), span, sref, symmetric, terms, title};
  if (const Problem p = vortlinpython::makedeck(v, *d)) raise(p);
}

Deck readdeck(const std::string& path) {
  Deck d;
  Problem p;
  {
    nb::gil_scoped_release unlocked;
    p = vortlinpython::readdeckfile(path, d);
  }
  if (p) raise(p);
  return d;
}

double aspectratio(const vortlin::DeckRecord& r) {
  return static_cast<double>(r.span) * r.span / r.sref;
}

std::string deckrepr(const Deck& d) {
  const vortlin::DeckRecord& r = d.record;
  std::string text = "Deck(";
  if (!d.name.empty()) text += "name='" + d.name + "', ";
  text += "title='" + vortlincheck::displaytitle(r) + "', points=" + std::to_string(r.npts) +
          ", terms=" + std::to_string(r.nterms) + ", span=" + shortest(r.span) +
          ", sref=" + shortest(r.sref) + ", symmetric=" + (r.symloading != 0 ? "True" : "False") +
          ")";
  return text;
}

// --- the report's fit ---

struct Fit {
  ReportFit results;
  float span = 1.0f;
  std::int32_t symloading = 1;
};

Fit fitdeck(const Deck& d, const std::string& kernel, std::int32_t threads) {
  const vortlinpython::FitSettings s = settings(kernel, threads);
  if (const Problem p = vortlinpython::fitproblem(d.record)) raise(p);
  Fit f;
  {
    nb::gil_scoped_release unlocked;
    f.results = vortlinpython::reportfit(d.record, s);
  }
  if (f.results.arraysmissing)
    raise(vortlinpython::stopproblem(base::Stop::outofmemory));
  f.span = d.record.span;
  f.symloading = d.record.symloading;
  return f;
}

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
  const std::vector<double> c(coeff.begin(), coeff.end());
  std::vector<double> ccl(y.size());
  {
    nb::gil_scoped_release unlocked;
    for (std::size_t i = 0; i < y.size(); ++i)
      ccl[i] = vortlinprecise::seriesloading(c, span, symmetric, y[i]);
  }
  return owned(std::move(ccl));
}

nb::tuple fitstate(const Fit& f) {
  const ReportFit& r = f.results;
  return nb::make_tuple(tobytes(r.coeff), r.cl, r.cd, r.simplecd, r.condition, r.simplecondition,
                        r.flags, f.span, f.symloading);
}

void restorefit(Fit& f, const nb::tuple& s) {
  if (s.size() != 9) throw nb::value_error("not a pickled vortlin.Fit");
  ReportFit& r = f.results;
  r.coeff = frombytes<float>(nb::cast<nb::bytes>(s[0]));
  r.cl = nb::cast<float>(s[1]);
  r.cd = nb::cast<float>(s[2]);
  r.simplecd = nb::cast<float>(s[3]);
  r.condition = nb::cast<float>(s[4]);
  r.simplecondition = nb::cast<float>(s[5]);
  r.flags = nb::cast<std::uint32_t>(s[6]);
  f.span = nb::cast<float>(s[7]);
  f.symloading = nb::cast<std::int32_t>(s[8]);
}

// --- the report ---

// The date-and-time text of a datetime, or of the clock's local time.
std::string datetimetext(nb::handle when) {
  if (when.is_none()) return programprocedures::getdatetimestr();
  auto field = [&](const char* name) {
    if (!nb::hasattr(when, name)) throw nb::type_error("when must be a datetime.datetime or None");
    return nb::cast<int>(when.attr(name));
  };
  const int year = field("year"), month = field("month"), day = field("day");
  const int hour = field("hour"), minute = field("minute");
  if (month < 1 || month > 12) throw nb::value_error("when has no month from 1 to 12");
  return programprocedures::datetimestr(year, month, day, hour, minute);
}

nb::str report(const Deck& d, nb::handle when, std::optional<std::string> name,
               const std::string& kernel, std::int32_t threads) {
  const vortlinpython::FitSettings s = settings(kernel, threads);
  if (d.record.nterms >= 1) {
    if (const Problem p = vortlinpython::fitproblem(d.record)) raise(p);
  }
  const std::string datetime = datetimetext(when);
  Problem p;
  std::string text;
  {
    nb::gil_scoped_release unlocked;
    text = vortlinpython::reporttext(d.record, name.value_or(d.name), datetime, s, p);
  }
  if (p) raise(p);
  return nb::steal<nb::str>(
      PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape"));
}

// --- the check ---

// vortlin-check's comparison of the deck, made with the lock released.
vortlincheck::Comparison comparison(const Deck& d, double tolerance,
                                    vortlincheck::Spanwise spanwise) {
  if (!(tolerance >= 0.0) || !std::isfinite(tolerance)) {
    throw nb::value_error("tolerance must be a finite number not below zero");
  }
  if (!vortlincheck::reportfitpossible(d.record)) {
    raise(vortlinpython::stopproblem(base::Stop::sizeoverflow));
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

// --- the loading from coefficients ---

nb::tuple loadingfromcoefficients(nb::handle coefficients, float span, bool symmetric,
                                  std::int64_t points) {
  const InArray1<float> coeff = asarray<float>(coefficients, "coefficients");
  if (points < 0 || points > INT32_MAX)
    throw nb::value_error("points must be a non-negative 32-bit integer");
  std::vector<float> y(static_cast<std::size_t>(points)), ccl(static_cast<std::size_t>(points));
  bool missing = false;
  {
    nb::gil_scoped_release unlocked;
    vortlindrag::Context ctx;
    ctx.arrayfailure = [&missing](vortlindrag::ArrayFailure) { missing = true; };
    vortlindrag::defineloadingfromfouriercoeff(values(coeff), span, symmetric ? 1 : 0, y, ccl, ctx);
  }
  if (missing) raise(vortlinpython::stopproblem(base::Stop::outofmemory));
  return nb::make_tuple(owned(std::move(y)), owned(std::move(ccl)));
}

}  // namespace

NB_MODULE(_vortlin, m) {
  m.doc() = "The compiled core of vortlin: decks, the report's fit and the check.";
  // Before any fit starts a thread: LAPACK's pool is made when it is loaded.
  vortlinprecise::limitlapackthreads();

  deckerror = nb::steal(PyErr_NewExceptionWithDoc(
      "vortlin.DeckError",
      "A deck that vortlin cannot read or fit; the message is the program's own.", PyExc_ValueError,
      nullptr));
  m.attr("DeckError") = deckerror;

  std::vector<std::string> kernels;
  for (const KernelName& k : kernelnames) kernels.emplace_back(k.name);
  m.attr("kernels") = nb::tuple(nb::cast(kernels));
  m.attr("default_kernel") = defaultkernel();

  nb::class_<Deck>(m, "Deck",
                   "A wing's loading and settings: the deck record vortlin reads from a file.\n\n"
                   "Make one from arrays, or read a file with read_deck(). The values are held as\n"
                   "32-bit floats, as the program holds them. A deck does not change.")
      .def("__init__", &makedeck, "y"_a, "ccl"_a, nb::kw_only(), "span"_a = 1.0f, "sref"_a = 1.0f,
           "symmetric"_a = true, "terms"_a = nb::none(), "title"_a = "",
           nb::sig("def __init__(self, y: numpy.typing.ArrayLike, ccl: numpy.typing.ArrayLike, *, "
                   "span: float = 1.0, sref: float = 1.0, symmetric: bool = True, "
                   "terms: int | None = None, title: str = '') -> None"),
           "Make a deck from the stations y and the loads ccl (any sequences of numbers,\n"
           "stored as float32), the full span, the reference area sref, the symmetry\n"
           "(a symmetric loading is given on one half span) and the number of Fourier\n"
           "terms (None: twice the number of points). Raises ValueError for unequal\n"
           "lengths, no points, more than 1000 points, values that are not finite, a zero\n"
           "span or area, or terms the fit cannot take.")
      .def_prop_ro(
          "y", [](const Deck& d) { return view(d.record.y); }, "The stations, float32, read-only.")
      .def_prop_ro(
          "ccl", [](const Deck& d) { return view(d.record.ccl); },
          "The loads (chord times section lift coefficient), float32.")
      .def_prop_ro(
          "span", [](const Deck& d) { return f32(d.record.span); },
          nb::for_getter(nb::sig("def span(self, /) -> numpy.float32")), "The full span.")
      .def_prop_ro(
          "sref", [](const Deck& d) { return f32(d.record.sref); },
          nb::for_getter(nb::sig("def sref(self, /) -> numpy.float32")), "The reference area.")
      .def_prop_ro(
          "symmetric", [](const Deck& d) { return d.record.symloading != 0; },
          "False when the deck has ASYM: all harmonics, stations over the whole span.")
      .def_prop_ro(
          "terms", [](const Deck& d) { return d.record.nterms; }, "The number of Fourier terms.")
      .def_prop_ro(
          "points", [](const Deck& d) { return d.record.npts; }, "The number of loading points.")
      .def_prop_ro(
          "title", [](const Deck& d) { return vortlincheck::displaytitle(d.record); },
          "The title without its surrounding blanks.")
      .def_prop_ro(
          "name", [](const Deck& d) { return d.name; },
          "The name the deck file was opened under; empty for a deck made from arrays.")
      .def_prop_ro(
          "aspect_ratio", [](const Deck& d) { return aspectratio(d.record); },
          "span**2 / sref, in double precision.")
      .def("__repr__", &deckrepr)
      .def("__getstate__", &deckstate)
      .def("__setstate__", [](Deck& d, const nb::tuple& s) {
        new (&d) Deck();
        restoredeck(d, s);
      });

  m.def("read_deck", &readdeck, "path"_a,
        "Read a deck file through vortlin's own deck interpreter.\n\n"
        "The name is tried as given, then with '.ccl' appended, as the program does.\n"
        "Raises FileNotFoundError when neither opens, and DeckError (a ValueError) with\n"
        "the program's message for a loading table of more than 1000 points.");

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
          "cl", [](const Fit& f) { return f32(f.results.cl); },
          nb::for_getter(nb::sig("def cl(self, /) -> numpy.float32")),
          "The lift coefficient of the report's 'CL=' record.")
      .def_prop_ro(
          "cd", [](const Fit& f) { return f32(f.results.cd); },
          nb::for_getter(nb::sig("def cd(self, /) -> numpy.float32")),
          "The induced drag of the report's 'CD=' record.")
      .def_prop_ro(
          "simple_cd", [](const Fit& f) { return f32(f.results.simplecd); },
          nb::for_getter(nb::sig("def simple_cd(self, /) -> numpy.float32")),
          "The drag of the one-call drag function ('CD from the simple function=').")
      .def_prop_ro(
          "condition", [](const Fit& f) { return f32(f.results.condition); },
          nb::for_getter(nb::sig("def condition(self, /) -> numpy.float32")),
          "The condition estimate of the fit (the console's first 'Condition number=').")
      .def_prop_ro(
          "simple_condition", [](const Fit& f) { return f32(f.results.simplecondition); },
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
            return nb::tuple(nb::cast(vortlinpython::flagnames(f.results.flags)));
          },
          nb::for_getter(nb::sig("def flags(self, /) -> tuple[str, ...]")),
          "The floating-point exceptions the fits raised, in the order of the program's note:\n"
          "'invalid', 'divide_by_zero', 'overflow', 'underflow', 'denormal'.")
      .def(
          "loading",
          [](const Fit& f, nb::handle y) {
            const InArray1<double> stations = asarray<double>(y, "y");
            return seriesat<float>(f.results.coeff, f.span, f.symloading != 0, values(stations));
          },
          "y"_a,
          nb::sig("def loading(self, y: numpy.typing.ArrayLike) -> "
                  "numpy.typing.NDArray[numpy.float64]"),
          "The loading the coefficients describe, at the stations y (float64, in double "
          "precision).")
      .def("__repr__",
           [](const Fit& f) {
             return "Fit(cl=" + shortest(f.results.cl) + ", cd=" + shortest(f.results.cd) +
                    ", terms=" + std::to_string(f.results.coeff.size()) + ")";
           })
      .def("__getstate__", &fitstate)
      .def("__setstate__", [](Fit& f, const nb::tuple& s) {
        new (&f) Fit();
        restorefit(f, s);
      });

  m.def("fit", &fitdeck, "deck"_a, nb::kw_only(), "kernel"_a = defaultkernel(), "threads"_a = 0,
        "The report's fit of the deck, bit for bit as vortlin makes it: the coefficients,\n"
        "CL, CD, the one-call drag and both condition estimates.\n\n"
        "kernel chooses the arithmetic of the elimination (vortlin.kernels: 'automatic',\n"
        "'reference', 'portable', 'avx2'; all give the same bits). threads is the most\n"
        "threads the two fits may use (0: OMP_NUM_THREADS, else one per processor); as in\n"
        "the program, the two run side by side where the machine allows, and systems\n"
        "below order 512 are factorised on one thread. Raises DeckError when the deck gives no Fourier terms.");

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

  m.def("check_json", &checkjson, "deck"_a, nb::kw_only(),
        "tolerance"_a = vortlincheck::defaulttolerance,
        "vortlin-check --json --tolerance REL of the deck: both fits, e, the elliptic drag,\n"
        "the condition numbers, the misses at the points and the verdict, as the checker's\n"
        "JSON text. ValueError for a tolerance below zero or not finite.");
  m.def("check_svg", &checksvg, "deck"_a, nb::kw_only(),
        "tolerance"_a = vortlincheck::defaulttolerance,
        "vortlin-check --svg of the deck: the drawing of its loading and verdict.");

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
        const InArray1<double> c = asarray<double>(coefficients, "coefficients");
        const InArray1<double> stations = asarray<double>(y, "y");
        return seriesat<double>(values(c), span, symmetric, values(stations));
      },
      "coefficients"_a, "span"_a, "y"_a, nb::kw_only(), "symmetric"_a = true,
      nb::sig("def series_loading(coefficients: numpy.typing.ArrayLike, span: float, "
              "y: numpy.typing.ArrayLike, *, symmetric: bool = True) -> "
              "numpy.typing.NDArray[numpy.float64]"),
      "The loading 4 span sum coeff(j) sin(n(j) theta) at the stations y, in double precision.");
}
