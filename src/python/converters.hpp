// Between NumPy and the C++ side: arrays in and out, bytes for pickling, and
// 32-bit scalars that print their own digits.
#pragma once

#include <nanobind/nanobind.h>
#include <nanobind/ndarray.h>

#include <cstring>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vortlinpython {

namespace nb = nanobind;

template <class T>
using Array1 = nb::ndarray<nb::numpy, T, nb::ndim<1>>;
template <class T>
using Array2 = nb::ndarray<nb::numpy, T, nb::ndim<2>>;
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

// A NumPy array of rows x columns that owns its values (row after row).
template <class T>
Array2<T> owned2(std::vector<T> values, std::size_t rows, std::size_t columns) {
  auto* held = new std::vector<T>(std::move(values));
  nb::capsule owner(held, [](void* p) noexcept { delete static_cast<std::vector<T>*>(p); });
  static T none{};
  return Array2<T>(held->empty() ? &none : held->data(), {rows, columns}, owner);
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

// A one-dimensional contiguous array of T from any sequence of numbers; no
// copy when it already is one.
template <class T>
InArray1<T> asarray(nb::handle values, const char* name) {
  using namespace nb::literals;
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

// A 32-bit value as a NumPy float32 scalar, so that it prints its own digits.
inline nb::object f32(float value) { return nb::module_::import_("numpy").attr("float32")(value); }

inline std::string shortest(float value) { return nb::cast<std::string>(nb::str(f32(value))); }

// A double as Python's repr writes it (the shortest digits that read back),
// for a default shown in a signature.
inline std::string pythonnumber(double value) {
  return nb::cast<std::string>(nb::repr(nb::float_(value)));
}

}  // namespace vortlinpython
