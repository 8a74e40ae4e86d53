// vortlin.Deck and read_deck: the deck record in Python.
#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>

#include <cstdint>
#include <optional>
#include <string>

#include "check/checkreport.hpp"
#include "python/bindings.hpp"
#include "python/converters.hpp"
#include "vortlin/series.hpp"
#include "vortlin/deck.hpp"

namespace vortlinpython {

using namespace nb::literals;

namespace {

// Fills storage that Python has already set aside for the object. Both arrays are converted before
// anything is built there, so input that NumPy cannot turn into a one-dimensional float32 array
// raises with the storage untouched. The checks and the filling are left to makedeck, and its
// problem becomes a Python exception here.
void initdeck(Deck* d, nb::handle y, nb::handle ccl, float span, float sref, bool symmetric,
              std::optional<std::int64_t> terms, const std::string& title) {
  // These two arrays must stay alive until makedeck returns: DeckValues holds spans into their
  // memory, not copies. Narrowing to float32 also happens here, before the checks, so a load of
  // 1e39, finite as a double, reaches makedeck as infinity and is refused.
  const InArray1<float> ya = asarray<float>(y, "y");
  const InArray1<float> ccla = asarray<float>(ccl, "ccl");
  // makedeck assigns to the deck it is given, which needs a constructed object; assigning into raw
  // storage would be undefined.
  new (d) Deck();
  DeckValues v{values(ya), values(ccla), span, sref, symmetric, terms, title};
  if (const Problem p = vortlinpython::makedeck(v, *d)) raise(p);
}

// The problem is carried out of the inner block as a value because raising it needs the
// interpreter's lock, which is given up while the file is read. The path is a C++ string by then,
// so no Python object is touched without the lock.
Deck readdeck(const std::string& path) {
  Deck d;
  Problem p;
  {
    // Held for this block alone; its destructor takes the lock back before raise runs.
    nb::gil_scoped_release unlocked;
    p = vortlinpython::readdeckfile(path, d);
  }
  if (p) raise(p);
  return d;
}

// The cast comes first so that the product is formed in double. Two 24-bit significands multiply
// into at most 48 bits, which a double holds exactly, leaving the division as the one rounding
// step. A span of 10 with an area of 20 gives 5.
double aspectratio(const vortlin::DeckRecord& r) {
  return static_cast<double>(r.span) * r.span / r.sref;
}

// Needs the interpreter's lock, since shortest formats through NumPy. A deck of three points made
// from arrays with the defaults and the title Wing reads Deck(title='Wing', points=3, terms=6,
// span=1.0, sref=1.0, symmetric=True).
std::string deckrepr(const Deck& d) {
  const vortlin::DeckRecord& r = d.record;
  std::string text = "Deck(";
  // The name is left out when empty, as it is for a deck made from arrays.
  if (!d.name.empty()) text += "name='" + d.name + "', ";
  // The two floats go through shortest instead of std::to_string, which would print six decimals
  // whatever the value: a span of 0.1 shows as 0.1, not 0.100000.
  text += "title='" + vortlincheck::displaytitle(r) + "', points=" + std::to_string(r.npts) +
          ", terms=" + std::to_string(r.nterms) + ", span=" + shortest(r.span) +
          ", sref=" + shortest(r.sref) +
          ", symmetric=" + (vortlin::issymmetric(r.symloading) ? "True" : "False") + ")";
  return text;
}

}  // namespace

// The y and ccl properties hand out views into the record's own vectors, without a copy. They stay
// valid because no method bound here changes a finished deck; one that resized either vector would
// leave earlier arrays pointing at freed memory. The scalars span and sref are returned as new
// NumPy float32 objects, and their signatures are written by hand because the getters return a
// plain object.
void binddeck(nb::module_& m) {
  nb::class_<Deck>(m, "Deck",
                   "A wing's loading and settings: the deck record vortlin reads from a file.\n\n"
                   "Make one from arrays, or read a file with read_deck(). The values are held as\n"
                   "32-bit floats, as the program holds them. A deck does not change, and it\n"
                   "pickles. Lengths are in the deck's own unit, the area in its square (the\n"
                   "deck reference states the conventions).")
      .def("__init__", &initdeck, "y"_a, "ccl"_a, nb::kw_only(), "span"_a = 1.0f, "sref"_a = 1.0f,
           "symmetric"_a = true, "terms"_a = nb::none(), "title"_a = "",
           nb::sig("def __init__(self, y: numpy.typing.ArrayLike, ccl: numpy.typing.ArrayLike, *, "
                   "span: float = 1.0, sref: float = 1.0, symmetric: bool = True, "
                   "terms: int | None = None, title: str = '') -> None"),
           "Parameters\n"
           "----------\n"
           "y : array_like\n"
           "    The stations, one-dimensional, stored as float32.\n"
           "ccl : array_like\n"
           "    The loads (chord times section lift coefficient) at the stations, stored\n"
           "    as float32.\n"
           "span : float, optional\n"
           "    The full span.\n"
           "sref : float, optional\n"
           "    The reference area.\n"
           "symmetric : bool, optional\n"
           "    True for a symmetric loading, given on one half span (odd harmonics);\n"
           "    False for one over the whole span (the deck's ASYM).\n"
           "terms : int, optional\n"
           "    The number of Fourier terms; None, twice the number of points.\n"
           "title : str, optional\n"
           "    The deck's title, one line.\n\n"
           "Raises\n"
           "------\n"
           "ValueError\n"
           "    For unequal lengths, no points, more than 1000 points, values that are\n"
           "    not finite, a zero span or area, terms the fit cannot take, or a title\n"
           "    that is no single deck line.")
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
          "symmetric", [](const Deck& d) { return vortlin::issymmetric(d.record.symloading); },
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
        // Unpickling does not go through __init__, so the deck is constructed here before
        // restoredeck assigns the saved state to it.
        new (&d) Deck();
        restoredeck(d, s);
      });

  // Called by vortlin.read_deck (vortlin/decks.py), which holds its documentation.
  m.def("read_deck", &readdeck, "path"_a);

  // Called by Deck.text and Deck.write (vortlin/decks.py), which hold their
  // documentation.
  m.def(
      "deck_text", [](const Deck& d) { return vortlin::decktext(d.record); }, "deck"_a);
}

}  // namespace vortlinpython
