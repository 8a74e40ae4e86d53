// The free-form read of one value from a text record (the deck's numbers).
//
// The read starts at the first character of the text every time. Leading
// blanks and tabs are skipped; the value runs to the first blank, tab, comma,
// semicolon or slash, or to the end of the text, and whatever follows is not
// looked at. A value may carry a repeat count ("2*7.5" reads 7.5).
//
// Reals: an optional sign, digits with at most one decimal point, then
// optionally an exponent (E, D or Q in either case, an optional sign and
// digits; or a sign and digits alone, as in 1.5-3), or the words Inf,
// Infinity and NaN in any case. The decimal text gives the nearest single
// precision number; beyond the single-precision range that is +-Infinity
// (raising the overflow flag) or +-0 or a subnormal (raising the underflow
// flag when the rounding is inexact). Integers: an optional sign and decimal
// digits within the 32-bit range.
#pragma once

#include <cstdint>
#include <string_view>

namespace records {

// Read one value from the start of text, in free form. Returns 0 when a value
// was read or a null value was found (a leading comma, semicolon or slash, or
// a repeat count with nothing after the asterisk), negative when the text is
// all blank (the end of the input), positive for a bad value. The variable
// changes only when a value was read.
int freeread(std::string_view text, float& value);
int freeread(std::string_view text, std::int32_t& value);

// The same, also telling whether the status-0 outcome was a null value.
int freeread(std::string_view text, float& value, bool& wasnull);
int freeread(std::string_view text, std::int32_t& value, bool& wasnull);

}  // namespace records
