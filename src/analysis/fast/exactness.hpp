// Internal: why the fast path gives the reference's bits, and the numbers
// that argument rests on, each named once.
//
// The reference stores every value as a float and forms each update in x87
// extended precision (64-bit significand), rounded once at the store. The
// fast path forms the same updates in double and rounds them on the bits, or
// follows not-a-number values on the bits. Every kernel of every set uses
// the constants below and no literal of its own; the static_asserts derive
// each one from the float and double formats.
//
// 1. Why a double update gives the extended-precision result
// ------------------------------------------------------------
// The reference computes x' = float(L) with L = x + m*s rounded to a 64-bit
// significand, x, m and s floats. The fast path forms d = x + m*s in double:
// the product of two 24-bit significands has at most 48 bits and, floats
// being far inside the double exponent range, is exact in double, so d is
// the exact value X rounded once to 53 bits (one FMA, or a multiply and an
// add; contraction is off, so the two give the same d).
//
// Every midpoint between two adjacent floats of the normal range has 25
// significant bits and is a double. Rounding to nearest never crosses a
// representable value, so d and X lie on the same side of every such
// midpoint, and so does L. Should L be a midpoint, X is within half a 64-bit
// unit of it and d, rounding X to 53 bits, is that midpoint too. So unless d
// itself is a midpoint, float(L) = float(X) = float(d): the float nearest d,
// found on d's bits by adding half a float unit in the last place
// (halffloatulp) and clearing the droppedbits bits below it (floatkeepmask).
// A midpoint is recognised by its low bits, 1 followed by zeros
// (ismidpoint); such a step is redone in extended precision for the rows
// where it happens.
//
// 2. The windows: why no subnormal, overflow or flag can arise
// -------------------------------------------------------------
// The other exception is the subnormal range, where a float has fewer than
// 24 bits. The kernels never enter it. A tile value is taken only when it is
// zero or its exponent field lies in [lowestvalueexponent,
// highestvalueexponent]: a multiple of 2^gridexponent below 2^valuebound. A
// product m*s is taken only when it is zero or the exponent fields of m and
// s add to [leastproductexponents, greatestproductexponents]: again a
// multiple of 2^gridexponent below 2^valuebound. Then every exact
// intermediate is a multiple of 2^gridexponent, so either zero or at least
// 2^gridexponent in magnitude, and rounding it to 24 bits keeps it one. A
// chain of at most mostterms terms below 2^valuebound, with a growth of
// (1 + 2^-23) per rounding, stays below 2^(floatbias): no overflow, no
// infinity, no NaN, so no flag but inexact is raised, where the reference
// raises none but inexact too. Zeros follow the same rules in both: the
// product's sign is exact, an exact zero sum is +0 unless both terms are -0,
// and the rounding on the bits keeps a zero as it is.
//
// Per step (and per block of 8 rows) the elimination keeps the least and
// greatest exponent field of its nonzero multipliers (ExponentRange); a
// subnormal multiplier counts as belowevery and a non-finite one as
// aboveevery, which rule the step out for every s, and a step whose
// multipliers are all zero has the empty range, which admits every s.
//
// 3. Rows that zero multipliers cannot change
// ---------------------------------------------
// x + (+-0)*s = x exactly and without a flag, for every finite normal s,
// when x is +0 or in the value window: not -0 (which +0 turns into +0), nor
// NaN, infinite or subnormal. Such rows are passed over.
//
// 4. Quiet NaNs, as the reference's x87 arithmetic treats them
// -------------------------------------------------------------
// A product of a quiet NaN and a finite value is that NaN, and of two quiet
// NaNs the one with the larger significand wins, the positive one where
// both have the same; none raises a flag. So with a zero or normal a, in
// b + a*t:
//   - t finite (zero or normal) and b a quiet NaN: b is left as it is;
//   - t a quiet NaN and b zero, normal or a quiet NaN: b becomes t, or stays
//     b where b is a NaN that wins over t.
// A running sum of products that is a quiet NaN stays one: it ends as the
// winner among itself and every product that is a NaN, a NaN factor or the
// default NaN (defaultnan) of zero times infinity, which also raises invalid.
// Each NaN here comes from a float, so its bits are a float's. Terms with a
// signalling NaN or a subnormal factor, whose flags depend on how the
// reference's instructions meet them, are left to the reference, and so is
// any matrix holding a signalling NaN (fast/nanguard.cpp).
//
// 5. The halfway test folded into one minimum (the AVX2 and AVX-512 kernels)
// ---------------------------------------------------------------
// After the add of halffloatulp, d was a midpoint exactly when the low
// droppedbits bits are zero. Or-ing with midpointmark sets every bit above
// them: the low 32-bit half is then midpointlow exactly at a midpoint and
// larger otherwise, the high half all ones, which never wins. An unsigned
// minimum over the steps is looked at once per tile.
// The rectangular tile kernels shift instead: a left shift by
// midpointshift moves the low droppedbits bits to the top of the 64-bit
// lane and clears the rest, so the low 32-bit half is zero and the high
// half is zero exactly at a midpoint. Over at least one step the unsigned
// 32-bit minimum of the shifted lanes has a zero 64-bit lane exactly where
// some step met a midpoint; over none it is all ones. The shift runs on a
// pipe that the FMA and the integer add do not use, the or does not. The
// AVX-512 kernels take the same shift and minimum on eight lanes; where a
// block is tested after every step, its halfway lanes are an opmask of the
// lanes whose low droppedbits bits are zero.
//
// 6. Widening and narrowing
// --------------------------
// A hardware conversion of a subnormal float raises the denormal flag, of a
// signalling NaN the invalid flag; widen and narrow (kernels/floatbits.hpp)
// convert on the bits where a value may be one of those, and the hardware
// conversion is used only on values proven zero, normal, infinite or quiet.
//
// 7. The denormal flag
// ---------------------
// The reference raises it exactly when one of its operations takes a
// subnormal float: an element, a multiplier or a pivot-row value s of an
// update it makes, a pivot it inverts, an element it scales into a
// multiplier, a term of a sum, a value divided or a divisor (analysis/
// lu.cpp), save a value divided by a zero pivot (division by zero alone);
// each float is loaded on its own (operand(), analysis/extended.hpp), so a
// quiet NaN in the same operation does not hide it. The fast path follows the same rule without a test of
// its own. No hardware instruction of its kernels meets a subnormal: the
// windows of part 2 leave them out of every tile, every product and every
// row passed over by zero multipliers (part 3), and the packing, widen and
// narrow convert them on the bits. Every update that takes one is handed to
// the reference's own code (referencestep, addmultiple, quotient), which
// raises it, and every other operation that may take one (the multipliers
// and pivot reciprocals of a panel, the sums of the norm and the sweeps) is
// written as in the reference, operand() included. The fast path makes the
// updates the reference makes and no others: none for a pivot-row value of
// zero, none in a step whose pivot is zero; the NaN sums leave every term
// with a subnormal factor to the chain (part 4). Its comparisons, like the
// reference's, meet a subnormal only where an operation then takes it.
#pragma once

#include <cstdint>
#include <limits>

namespace vortlindrag::detail {

// --- The formats ---------------------------------------------------------------------

inline constexpr std::int32_t floatsignificand = 24;  // bits, the leading one included
inline constexpr std::int32_t doublesignificand = 53;
inline constexpr std::int32_t floatbias = 127;
inline constexpr std::int32_t greatestfinitefield = 254;  // 255 is infinity and NaN
static_assert(std::numeric_limits<float>::digits == floatsignificand);
static_assert(std::numeric_limits<double>::digits == doublesignificand);
static_assert(std::numeric_limits<float>::max_exponent == floatbias + 1);
static_assert(greatestfinitefield == 2 * floatbias);

inline constexpr std::uint32_t magnitudemask = 0x7FFFFFFFu;  // all but the sign
inline constexpr std::uint32_t negativezero = ~magnitudemask;
inline constexpr std::uint32_t infinitybits = static_cast<std::uint32_t>(greatestfinitefield + 1)
                                              << (floatsignificand - 1);
inline constexpr std::uint32_t largestsubnormal = (1u << (floatsignificand - 1)) - 1;
inline constexpr std::uint32_t leastnormal = largestsubnormal + 1;
inline constexpr std::uint32_t largestfinite = infinitybits - 1;
// The least quiet-NaN magnitude: the top significand bit set.
inline constexpr std::uint32_t quietnanleast = infinitybits | (1u << (floatsignificand - 2));
// The default NaN of an invalid operation, as a float.
inline constexpr std::uint32_t defaultnan = negativezero | quietnanleast;
static_assert(infinitybits == 0x7F800000u && quietnanleast == 0x7FC00000u &&
              defaultnan == 0xFFC00000u);

// --- 1. Rounding a double to a float on its bits ------------------------------------

inline constexpr std::int32_t droppedbits = doublesignificand - floatsignificand;
inline constexpr std::uint64_t halffloatulp = 1ull << (droppedbits - 1);
inline constexpr std::uint64_t belowfloatmask = (1ull << droppedbits) - 1;
inline constexpr std::uint64_t floatkeepmask = ~belowfloatmask;
static_assert(droppedbits == 29);

// True when the low droppedbits bits of d are 1 followed by zeros: d lies
// exactly halfway between two adjacent 24-bit values.
inline constexpr bool ismidpoint(std::uint64_t d) { return (d & belowfloatmask) == halffloatulp; }

// --- 2. The windows -------------------------------------------------------------------

// Every value and product taken is a multiple of 2^gridexponent, the least
// normal float, and below 2^valuebound.
inline constexpr std::int32_t gridexponent = 1 - floatbias;
inline constexpr std::int32_t valuebound = 119;
static_assert(gridexponent == std::numeric_limits<float>::min_exponent - 1);

// A float of exponent field e has its last place at 2^(e - floatbias -
// (floatsignificand - 1)) and lies below 2^(e - floatbias + 1).
inline constexpr std::int32_t lastplace(std::int32_t field) {
  return field - floatbias - (floatsignificand - 1);
}
inline constexpr std::int32_t magnitudebound(std::int32_t field) { return field - floatbias + 1; }

// Tile values: a last place of at least 2^gridexponent, below 2^valuebound.
inline constexpr std::int32_t lowestvalueexponent = 24;
inline constexpr std::int32_t highestvalueexponent = 245;
static_assert(lastplace(lowestvalueexponent) == gridexponent);
static_assert(magnitudebound(highestvalueexponent) == valuebound);

// Products of fields em and es: last place 2^(lastplace(em) + lastplace(es)),
// magnitude below 2^(magnitudebound(em) + magnitudebound(es)).
inline constexpr std::int32_t leastproductexponents = 174;
inline constexpr std::int32_t greatestproductexponents = 371;
static_assert(lastplace(leastproductexponents) + lastplace(0) == gridexponent);
static_assert(magnitudebound(greatestproductexponents) + magnitudebound(0) == valuebound);

// The longest chain: a panel's 64 steps and the value itself. Its sum stays
// below mostterms * 2^valuebound * (1 + 2^-23)^mostterms, well below the
// float overflow at 2^(floatbias + 1); a factor 2 covers the growth.
inline constexpr std::int32_t mostterms = 65;
static_assert(2 * mostterms <= (1 << (floatbias - valuebound)));

// A pivot-row value the kernels take: normal and finite.
inline constexpr bool normalfinite(std::int32_t field) {
  return field >= 1 && field <= greatestfinitefield;
}

// Exponent-range sentinels: a subnormal multiplier is below every field, a
// NaN or an infinity above every field; the empty set has least aboveevery
// and greatest belowevery.
inline constexpr std::int16_t belowevery = -32767;
inline constexpr std::int16_t aboveevery = 32767;
static_assert(belowevery + greatestfinitefield < leastproductexponents,
              "a subnormal multiplier rules out every s");
static_assert(aboveevery + 1 > greatestproductexponents,
              "a non-finite multiplier rules out every s");
static_assert(aboveevery + 1 >= leastproductexponents &&
                  belowevery + greatestfinitefield <= greatestproductexponents,
              "a step without nonzero multipliers admits every s");

// --- 5. The midpoint mark -----------------------------------------------------------

inline constexpr std::uint64_t midpointmark = floatkeepmask;
inline constexpr std::uint32_t midpointlow = static_cast<std::uint32_t>(midpointmark);
static_assert((midpointmark >> 32) == 0xFFFFFFFFu, "the high half never wins the minimum");
static_assert(midpointlow == 0xE0000000u && (midpointlow & belowfloatmask) == 0);

inline constexpr std::int32_t midpointshift = 64 - droppedbits;
static_assert(((belowfloatmask << midpointshift) & 0xFFFFFFFFull) == 0 &&
                  (belowfloatmask << midpointshift) >> midpointshift == belowfloatmask,
              "the shift keeps every dropped bit, in the high half, and nothing else");

// --- 7. The batched solve ----------------------------------------------------------
//
// The batch substitutes many loadings through one set of factors, one
// loading per double lane, every lane taking the reference's steps in the
// reference's order. Its windows are looser than the elimination's because
// it checks results instead of operands:
//   - every factor is zero or a normal finite float and every diagonal
//     element nonzero, checked once for the system (else every loading goes
//     the single solve's way);
//   - every value a lane holds is zero or a float of exponent field
//     [batchleastfield, batchgreatestfield], checked on the loads before
//     the first step and on every result after it.
// Then every operand is zero or normal and finite, so the reference raises
// no denormal and no invalid flag, and m*s, a product of two floats, is
// exact in double. d = x + m*s is X rounded once to 53 bits, and float(d) is
// the reference's float(L) unless d is a midpoint (part 1); that argument
// needs only that the midpoints be doubles, which holds for every float. A
// result in the window is normal and finite after rounding: no overflow;
// and at least 2^(batchleastfield - floatbias) in magnitude, so not tiny
// before rounding nor after it, and no underflow. An exact zero is
// admitted; a nonzero d that rounds to zero is not (its magnitude field is
// far below the window).
// The back substitution's quotient b/d is formed in double: a quotient of
// two floats rounded to 53 bits and then to 24 bits is the quotient rounded
// once to 24 bits, as is the reference's rounding through 64 bits, since
// 53 and 64 are both at least 2 * 24 + 2 (double rounding is innocuous for
// +, -, *, / and square root at such precisions). The same window test on
// the result then rules out every flag but inexact.
// A lane that fails a test at a step leaves the double path: its values are
// made zero, which every later step keeps without a flag, and the loading
// is solved again by the single solve of its kernel, whose flags are its
// own. Its failed values never meet another lane: lanes only share the
// factors, which are read, never written.
//
// The AVX2 and AVX-512 kernels test an update on z = (v << 3) - batchoffset,
// v the bits of d plus halffloatulp (part 1). The low 32-bit half of z is v's dropped
// bits above three zeros: zero exactly at a midpoint, so an unsigned minimum
// over a step finds one. The high half holds the low 9 bits of the exponent
// field of v (which is the rounded value's) above 23 significand bits, less
// batchoffset's: an unsigned maximum over a step below batchwindowhigh says
// that every field was zero or in the window. Nine bits suffice because the
// fields an update can make lie in [updateleastfield, updategreatestfield]:
// the operands are zero or floats, so X is zero or a multiple of 2^-298, and
// below 2^128 + 2^256. Over that range no field outside the window shares
// its low 9 bits with one inside (the static_asserts below). The
// quotients of the back substitution, which a zero diagonal element could
// make infinite, are tested on their whole field (batchkeeps).

// The exponent fields of the floats a lane may hold besides zero: field 1,
// whose values may be tiny before rounding, is left out.
inline constexpr std::int32_t batchleastfield = 2;
inline constexpr std::int32_t batchgreatestfield = greatestfinitefield;
inline constexpr std::int32_t doublebias = 1023;
static_assert(std::numeric_limits<double>::max_exponent == doublebias + 1);

// A float of field f held in a double has field f - floatbias + doublebias.
inline constexpr std::uint32_t doublefieldof(std::int32_t floatfield) {
  return static_cast<std::uint32_t>(floatfield - floatbias + doublebias);
}
inline constexpr std::int32_t doublesignificandbits = doublesignificand - 1;  // stored

// The fields of d an update of floats can make, and what the nine low bits
// of a field tell apart over them.
inline constexpr std::uint32_t updateleastfield = doublebias - 298;
inline constexpr std::uint32_t updategreatestfield = doublebias + 257;
static_assert(updategreatestfield - updateleastfield < 1024,
              "at most two fields an update can make share their low 9 bits");

// z's high half: the window's fields [least, greatest] become
// [0, batchwindowhigh) after the offset, and everything else an update can
// make lands above.
inline constexpr std::int32_t zshift = 3;
inline constexpr std::int32_t fieldlowbits = 9;
inline constexpr std::int32_t highsignificand = 32 - fieldlowbits;  // 23 bits below them
inline constexpr std::uint64_t batchoffset =
    static_cast<std::uint64_t>(doublefieldof(batchleastfield) & 511) << (32 + highsignificand);
inline constexpr std::uint32_t batchwindowhigh =
    (doublefieldof(batchgreatestfield) - doublefieldof(batchleastfield) + 1) << highsignificand;
static_assert(doublesignificandbits + zshift == 32 + highsignificand,
              "the shift puts the field's low bits at the top of the high half");
static_assert(((0u - (doublefieldof(batchleastfield) & 511)) & 511) <
                  (batchwindowhigh >> highsignificand),
              "a zero field (d zero) lands in the window");
// The fields below the window, [updateleastfield, least - 1], and above it,
// [greatest + 1, updategreatestfield], each map without wrapping onto a
// run of offsets from batchwindowhigh up: their ends settle it.
inline constexpr std::uint32_t offsetof9(std::uint32_t field) {
  return (field - doublefieldof(batchleastfield)) & 511;
}
static_assert(updateleastfield + 512 > doublefieldof(batchleastfield) &&
                  updategreatestfield < doublefieldof(batchleastfield) + 512,
              "neither run wraps");
static_assert(offsetof9(updateleastfield) >= (batchwindowhigh >> highsignificand) &&
                  offsetof9(doublefieldof(batchleastfield) - 1) >=
                      (batchwindowhigh >> highsignificand) &&
                  offsetof9(doublefieldof(batchgreatestfield) + 1) >=
                      (batchwindowhigh >> highsignificand) &&
                  offsetof9(updategreatestfield) >= (batchwindowhigh >> highsignificand),
              "the fields outside the window land above it");

// The test of one double holding a float value: zero, or in the window.
inline constexpr bool batchkeeps(std::uint64_t bits) {
  const std::uint64_t field = (bits >> doublesignificandbits) & 0x7FF;
  const bool zero = (bits << 1) == 0;
  return zero || (field >= doublefieldof(batchleastfield) &&
                  field <= doublefieldof(batchgreatestfield));
}

}  // namespace vortlindrag::detail
