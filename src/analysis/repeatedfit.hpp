// Internal: the storage side of a fit whose arithmetic is known already.
//
// A program that calls a one-call drag function on the very data of a fit it
// has just made knows the function's result (see fits/twofits.cpp) but not
// whether the function could have had its arrays. These obtain and release
// every work array the real calls obtain, in their order and by the rule for
// arrays sized at run time, without filling one: only the arithmetic is left
// out. They walk the very lists the real calls obtain their arrays from
// (workarrays.hpp), in the one-call functions' own order (drag.cpp).
#pragma once

#include <cstdint>

#include "base/runarray.hpp"

namespace vortlindrag::detail {

// The arrays of computefouriercoefficients for npts stations (with as many
// loads) and nterms >= 0 terms: the bordered matrix, ipvt, theta and rhs,
// then, while those are held, the factorisation's work vector. None for
// npts + nterms = 0. False at the first that cannot be had, which onfailure
// is told of; the fit would stop there too.
bool obtainfitarrays(std::int64_t npts, std::int64_t nterms, const ArrayFailureHandler& onfailure);

// The arrays of symmetricloadinginduceddrag or asymmetricloadinginduceddrag
// for npts stations and nterms terms: its coefficients, held while the fit's
// arrays (obtainfitarrays) and dragfromcoefficients' harmonic numbers are
// obtained. onfailure hears of each array that cannot be had, as in the real
// call; true when every one was had.
bool obtainonecallarrays(std::int64_t npts, std::int32_t nterms,
                         const ArrayFailureHandler& onfailure);

}  // namespace vortlindrag::detail
