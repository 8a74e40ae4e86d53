// Internal: the work arrays of the fit and of the one-call drag functions,
// each procedure's listed once.
//
// A procedure obtains its arrays by the rule for arrays sized at run time
// through its list here, into storage it fills (Storage::filled: vectors and
// the matrix). The dry run of a repeated fit (repeatedfit.hpp) walks the
// same lists into storage that is obtained and released but never touched
// (Storage::untouched). Both take the same sizes from the same allocators in
// the same order, so an array added to a list is obtained by both, and the
// dry run stays the fit's storage side without anyone keeping it in step.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "analysis/matrix.hpp"
#include "base/runarray.hpp"

namespace vortlindrag::detail {

enum class Storage { filled, untouched };

// The matrix's storage without the matrix: the check and the request that
// Matrix::create makes, nothing written.
class UntouchedMatrix {
public:
  bool create(std::int64_t order, const ArrayFailureHandler& onfailure) {
    if (order <= 0) return true;
    return Matrix::orderfits(order, onfailure) && data_.obtain(order * order, onfailure);
  }

private:
  UntouchedArray<float, Matrix::Allocator> data_;
};

template <Storage storage, class T>
using WorkArray =
    std::conditional_t<storage == Storage::filled, std::vector<T>, UntouchedArray<T>>;
template <Storage storage>
using WorkMatrix = std::conditional_t<storage == Storage::filled, Matrix, UntouchedMatrix>;

// One array of a list, by the rule.
template <class T>
bool obtainarray(std::vector<T>& array, std::int64_t count, const ArrayFailureHandler& onfailure) {
  return makearray(array, count, onfailure);
}
template <class T>
bool obtainarray(UntouchedArray<T>& array, std::int64_t count,
                 const ArrayFailureHandler& onfailure) {
  return array.obtain(count, onfailure);
}

// computefouriercoefficients for npts stations and nterms terms, held from
// the start of the fit to its end: the bordered matrix of order n = npts +
// nterms, the pivots, the stations' angles and the right-hand side.
template <Storage storage>
struct FitArrays {
  WorkMatrix<storage> bmatrix;
  WorkArray<storage, std::int32_t> ipvt;
  WorkArray<storage, float> theta;
  WorkArray<storage, float> rhs;

  // False at the first that cannot be had, which onfailure is told of.
  bool obtain(std::int64_t npts, std::int64_t nterms, const ArrayFailureHandler& onfailure) {
    const std::int64_t n = npts + nterms;
    return bmatrix.create(n, onfailure) && obtainarray(ipvt, n, onfailure) &&
           obtainarray(theta, npts, onfailure) && obtainarray(rhs, n, onfailure);
  }
};

// The factorisation of an order-n matrix, after the elimination, while the
// fit's arrays are held: the estimate's work vector.
template <Storage storage>
struct FactorisationArrays {
  WorkArray<storage, float> work;

  bool obtain(std::int64_t n, const ArrayFailureHandler& onfailure) {
    return obtainarray(work, n, onfailure);
  }
};

// dragfromcoefficients of nterms coefficients: the harmonic numbers.
template <Storage storage>
struct DragArrays {
  WorkArray<storage, float> b;

  bool obtain(std::int64_t nterms, const ArrayFailureHandler& onfailure) {
    return obtainarray(b, nterms, onfailure);
  }
};

// A one-call drag function of nterms terms: its coefficients, held through
// its fit (FitArrays, then FactorisationArrays) and its drag (DragArrays).
template <Storage storage>
struct OneCallArrays {
  WorkArray<storage, float> coeff;

  bool obtain(std::int32_t nterms, const ArrayFailureHandler& onfailure) {
    return obtainarray(coeff, nterms, onfailure);
  }
};

}  // namespace vortlindrag::detail
