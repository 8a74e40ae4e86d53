// vortlin-check's comparison of a deck in Python: one comparison, kept, from
// which the checker's object (as Python values), its JSON text and its
// drawing are all made.
#include <nanobind/stl/string.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <string>

#include "base/runending.hpp"
#include "check/checkreport.hpp"
#include "check/comparison.hpp"
#include "check/loadingplot.hpp"
#include "python/bindings.hpp"

namespace vortlinpython {

using namespace nb::literals;

namespace {

using json = nlohmann::ordered_json;

// A deck's check: the deck as it was checked, the name its object gives it
// and the comparison, both fits made once.
struct CheckResult {
  vortlin::DeckRecord record;
  std::string name;
  vortlincheck::Comparison comparison;

  json object() const { return vortlincheck::resultobject(name, record, comparison); }
};

CheckResult checkresult(const Deck& d, double tolerance) {
  checktolerance(tolerance);
  if (!vortlincheck::reportfitpossible(d.record)) {
    raise(stopproblem(base::Stop::sizeoverflow));
  }
  CheckResult result{d.record, d.name.empty() ? std::string("<arrays>") : d.name, {}};
  nb::gil_scoped_release unlocked;
  result.comparison = vortlincheck::compare(result.record, tolerance);
  return result;
}

// A string of the object as Python reads it from the JSON text: invalid
// UTF-8 (a title's) replaced as the text's writer replaces it.
nb::object pythonstring(const std::string& text) {
  return nb::steal(
      PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
}

// The value json.loads gives for the object's text: null None, a whole
// number int, any other number float.
nb::object pythonvalue(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
    case json::value_t::discarded:
      return nb::none();
    case json::value_t::boolean:
      return nb::bool_(value.get<bool>());
    case json::value_t::number_integer:
      return nb::int_(value.get<std::int64_t>());
    case json::value_t::number_unsigned:
      return nb::int_(value.get<std::uint64_t>());
    case json::value_t::number_float:
      return nb::float_(value.get<double>());
    case json::value_t::string:
      return pythonstring(value.get_ref<const std::string&>());
    case json::value_t::array: {
      nb::list list;
      for (const json& item : value) list.append(pythonvalue(item));
      return list;
    }
    case json::value_t::object: {
      nb::dict dict;
      for (const auto& [key, item] : value.items()) dict[pythonstring(key)] = pythonvalue(item);
      return dict;
    }
    case json::value_t::binary:
      break;
  }
  throw nb::type_error("the checker's object holds no binary values");
}

nb::object values(const CheckResult& r) {
  json object;
  {
    nb::gil_scoped_release unlocked;
    object = r.object();
  }
  return pythonvalue(object);
}

std::string text(const CheckResult& r) {
  nb::gil_scoped_release unlocked;
  return vortlincheck::jsontext(r.object());
}

std::string drawing(const CheckResult& r) {
  nb::gil_scoped_release unlocked;
  return vortlincheck::loadingsvg(r.record, r.comparison);
}

}  // namespace

void checktolerance(double tolerance) {
  if (!(tolerance >= 0.0) || !std::isfinite(tolerance)) {
    throw nb::value_error("tolerance must be a finite number not below zero");
  }
}

void bindcheck(nb::module_& m) {
  m.attr("default_tolerance") = vortlincheck::defaulttolerance;
  nb::class_<CheckResult>(m, "CheckResult")
      .def("values", &values)
      .def("json", &text)
      .def("svg", &drawing);
  m.def("check_result", &checkresult, "deck"_a, nb::kw_only(),
        "tolerance"_a = vortlincheck::defaulttolerance);
}

}  // namespace vortlinpython
