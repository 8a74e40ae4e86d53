// The edit items of formatted records: each appends one field to a record
// under construction.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace records {

// A: the whole text. Aw: a field of w characters (blank-filled on the left
// when the text is shorter, cut when it is longer).
void editA(std::string& record, std::string_view text);
void editA(std::string& record, std::string_view text, int w);
// Iw (m < 0) and Iw.m: right-justified decimal, asterisks on overflow.
void editI(std::string& record, std::int32_t value, int w, int m = -1);
// Fw.d: the exact binary value rounded to d decimals (ties to even), minus sign
// kept on a negative value that rounds to zero, asterisks on overflow, and the
// words Infinity, Inf and NaN for non-finite values.
void editF(std::string& record, float value, int w, int d);

}  // namespace records
