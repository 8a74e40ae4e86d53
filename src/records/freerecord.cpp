/*
 * Builds a record value by value in one growing string; the separator depends only on the kinds of
 * the previous and the next value. A real is laid out according to its magnitude, and each layout
 * comes to 16 characters, so its width tells nothing about its value. For the exponent layout
 * freeformreal passes on the magnitude alone and puts the sign in front afterwards.
 */
#include "records/freerecord.hpp"

#include <bit>
#include <charconv>
#include <cmath>

#include "records/edititems.hpp"
#include "records/realbits.hpp"

namespace records {

std::string exponentform(double value, int decimals) {
  char digits[400];  // a subnormal double's 1074 decimals are never asked for
  const auto result =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific, decimals);
  // An empty string tells the caller that the digits did not fit the buffer.
  if (result.ec != std::errc()) return {};
  std::string_view text(digits, static_cast<std::size_t>(result.ptr - digits));
  const auto epos = text.find('e');
  std::string number(text.substr(0, epos));
  number.push_back('E');
  std::string_view exponent = text.substr(epos + 1);  // "+05", "-02", "+32", "-308"
  number.push_back(exponent.front());
  exponent.remove_prefix(1);
  if (exponent.size() < 2) number.push_back('0');
  number.append(exponent);
  return number;
}

std::string freeformreal(float value) {
  std::string field;
  if (!realbits::isfinite(value)) {
    editF(field, value, 16, 0);
    return field;
  }
  const float magnitude = std::fabs(value);
  const std::uint32_t bits = realbits::magnitude(value);
  if (bits == 0) {
    editF(field, value, 12, 8);
    field.append(4, ' ');
    return field;
  }
  if (bits >= std::bit_cast<std::uint32_t>(0.1f) && bits < std::bit_cast<std::uint32_t>(1.0e9f)) {
    int integerdigits = 0;
    // Counts the digits before the point, so that 123.456 passes 1, 10 and 100 and gets 9 - 3 = 6
    // decimals. Below 1 the count stays 0 and nine decimals are written.
    for (float bound = 1.0f; magnitude >= bound && integerdigits < 9; bound *= 10.0f)
      ++integerdigits;
    editF(field, value, 12, 9 - integerdigits);
    field.append(4, ' ');
    return field;
  }
  // Exponent form: d.dddddddd E sign two digits.
  std::string number = exponentform(realbits::convertedmagnitude(value), 8);
  if (std::signbit(value)) number.insert(number.begin(), '-');
  editA(field, number, 16);
  return field;
}

void FreeRecord::separate(Kind next) {
  // The first value gets no separator, because record_ already starts with a blank.
  if (last_ != Kind::none && !(last_ == Kind::text && next == Kind::text)) record_.push_back(' ');
  last_ = next;
}

FreeRecord& FreeRecord::text(std::string_view value) {
  separate(Kind::text);
  record_.append(value);
  return *this;
}

FreeRecord& FreeRecord::integer(std::int32_t value) {
  separate(Kind::number);
  editI(record_, value, 11);
  return *this;
}

FreeRecord& FreeRecord::real(float value) {
  separate(Kind::number);
  record_.append(freeformreal(value));
  return *this;
}

}  // namespace records
