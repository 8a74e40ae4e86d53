// The free-form read of one value from a text record (the deck's numbers).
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

}  // namespace records
