/*
 * Formats text, integers and reals as fields appended to a caller's string. The numeric editors
 * first build sign and digits in a local string, because only the finished length tells whether
 * the field fits; it is then padded on the left or replaced by w asterisks. Non-finite reals leave
 * the digit path at the start of editF. Nothing is kept between calls.
 */
#include "records/edititems.hpp"

#include <charconv>
#include <cmath>

#include "records/realbits.hpp"

namespace records {

namespace {

void appendjustified(std::string& record, std::string_view field, int w) {
  if (static_cast<int>(field.size()) < w) record.append(w - field.size(), ' ');
  record.append(field);
}

void appendasterisks(std::string& record, int w) {
  if (w > 0) record.append(static_cast<std::size_t>(w), '*');
}

// Non-finite reals under Fw.d: the words NaN, Infinity or Inf.
void appendnonfinite(std::string& record, float value, int w) {
  std::string_view word;
  if (realbits::isnotanumber(value)) {
    word = "NaN";
  } else if (!std::signbit(value)) {
    word = w >= 8 ? "Infinity" : "Inf";
  } else {
    word = w >= 9 ? "-Infinity" : "-Inf";
  }
  if (w < 3 || static_cast<int>(word.size()) > w) {
    appendasterisks(record, w);
    return;
  }
  appendjustified(record, word, w);
}

}  // namespace

void editA(std::string& record, std::string_view text) { record.append(text); }

void editA(std::string& record, std::string_view text, int w) {
  if (w <= 0) return;
  const auto width = static_cast<std::size_t>(w);
  if (text.size() >= width) {
    record.append(text.substr(0, width));
  } else {
    record.append(width - text.size(), ' ');
    record.append(text);
  }
}

void editI(std::string& record, std::int32_t value, int w, int m) {
  char digits[16];
  // Widened before negating, since -2147483648 has no positive counterpart in 32 bits.
  const std::int64_t magnitude = value < 0 ? -static_cast<std::int64_t>(value) : value;
  const auto result = std::to_chars(digits, digits + sizeof digits, magnitude);
  std::string field;
  if (value < 0) field.push_back('-');
  const auto ndigits = static_cast<int>(result.ptr - digits);
  // The default m of -1 adds no zeros; 7 with m = 3 becomes "007".
  if (m > ndigits) field.append(static_cast<std::size_t>(m - ndigits), '0');
  field.append(digits, result.ptr);
  if (static_cast<int>(field.size()) > w) {
    appendasterisks(record, w);
    return;
  }
  appendjustified(record, field, w);
}

void editF(std::string& record, float value, int w, int d) {
  if (!realbits::isfinite(value)) {
    appendnonfinite(record, value, w);
    return;
  }
  // The exact binary value, rounded to d decimals, ties to even.
  char digits[80];  // the widest float, 39 integer digits, plus fraction digits
  const auto result =
      std::to_chars(digits, digits + sizeof digits, realbits::convertedmagnitude(value),
                    std::chars_format::fixed, d);
  char* end = result.ptr;
  if (d == 0) *end++ = '.';  // the point is written even with no fraction digits
  std::string_view number(digits, static_cast<std::size_t>(end - digits));
  const bool integerpartzero = number.starts_with('0');
  if (integerpartzero) number.remove_prefix(1);  // "0.500" -> ".500"
  const bool negative = std::signbit(value);
  const int k = static_cast<int>(number.size()) + (negative ? 1 : 0);
  // k is the shortest length, without the optional zero before the point. The tests on w catch a
  // value that prints as zero with d = 0, whose field would otherwise be a bare "." or "-.".
  if (k > w || w == 1 || (w == 2 && negative)) {
    appendasterisks(record, w);
    return;
  }
  std::string field;
  if (negative) field.push_back('-');
  // The zero before the point needs a spare column: 0.5 with d = 1 gives "0.5" for w = 3 but ".5"
  // for w = 2.
  if (integerpartzero && k < w) field.push_back('0');
  field.append(number);
  appendjustified(record, field, w);
}

}  // namespace records
