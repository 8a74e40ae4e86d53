#include "records/freeread.hpp"

#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

#include "records/realbits.hpp"
#include "records/records.hpp"

namespace records {

namespace {

enum class Outcome { value, null, end, bad };

bool isblankortab(char c) { return c == ' ' || c == '\t'; }
bool isnullmark(char c) { return c == ',' || c == ';' || c == '/'; }
bool endsvalue(char c) { return isblankortab(c) || isnullmark(c); }
bool isdecimaldigit(char c) { return c >= '0' && c <= '9'; }
bool issign(char c) { return c == '+' || c == '-'; }
bool isexponentletter(char c) {
  return c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'q' || c == 'Q';
}

bool alldigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!isdecimaldigit(c)) return false;
  }
  return true;
}

char lowercase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsignoringcase(std::string_view text, std::string_view lowerword) {
  if (text.size() != lowerword.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lowercase(text[i]) != lowerword[i]) return false;
  }
  return true;
}

// A decimal real taken apart: [sign] intdigits [. fracdigits] [exponent].
struct DecimalText {
  bool negative = false;
  std::string_view intdigits;
  std::string_view fracdigits;
  bool exponentnegative = false;
  std::string_view exponentdigits;  // empty when there is no exponent
};

// Consume a run of digits from the front of text.
std::string_view takedigits(std::string_view& text) {
  std::size_t n = 0;
  while (n < text.size() && isdecimaldigit(text[n])) ++n;
  const std::string_view digits = text.substr(0, n);
  text.remove_prefix(n);
  return digits;
}

// The exponent part: a letter, an optional sign and digits; or a sign and
// digits without a letter. The whole rest of the text must be used.
bool parseexponent(std::string_view rest, DecimalText& number) {
  if (rest.empty()) return true;
  const bool hasletter = isexponentletter(rest.front());
  if (hasletter) rest.remove_prefix(1);
  if (!rest.empty() && issign(rest.front())) {
    number.exponentnegative = rest.front() == '-';
    rest.remove_prefix(1);
  } else if (!hasletter) {
    return false;
  }
  number.exponentdigits = takedigits(rest);
  return !number.exponentdigits.empty() && rest.empty();
}

bool parsedecimal(std::string_view body, DecimalText& number) {
  if (!body.empty() && issign(body.front())) {
    number.negative = body.front() == '-';
    body.remove_prefix(1);
  }
  number.intdigits = takedigits(body);
  if (!body.empty() && body.front() == '.') {
    body.remove_prefix(1);
    number.fracdigits = takedigits(body);
  }
  if (number.intdigits.empty() && number.fracdigits.empty()) return false;
  return parseexponent(body, number);
}

// The text std::from_chars understands: no plus sign, the letter 'e'.
std::string normalizedtext(const DecimalText& number) {
  std::string text;
  if (number.negative) text.push_back('-');
  text.append(number.intdigits.empty() ? std::string_view("0") : number.intdigits);
  if (!number.fracdigits.empty()) {
    text.push_back('.');
    text.append(number.fracdigits);
  }
  if (!number.exponentdigits.empty()) {
    text.push_back('e');
    if (number.exponentnegative) text.push_back('-');
    text.append(number.exponentdigits);
  }
  return text;
}

// The significant digits of a decimal (no leading or trailing zeros) and the
// power of ten of the first of them. Exponents far beyond any float are
// clamped; the comparisons made with them stay right.
struct Significand {
  std::string digits;
  std::int64_t leadexponent = 0;
};

constexpr std::int64_t exponentclamp = 1'000'000'000'000LL;

std::int64_t clampedexponent(std::string_view digits, bool negative) {
  std::int64_t value = 0;
  for (const char c : digits) {
    value = value * 10 + (c - '0');
    if (value > exponentclamp) {
      value = exponentclamp;
      break;
    }
  }
  return negative ? -value : value;
}

Significand significandof(std::string_view intdigits, std::string_view fracdigits,
                          std::int64_t exponent) {
  std::string all(intdigits);
  all.append(fracdigits);
  Significand result;
  const std::size_t first = all.find_first_not_of('0');
  if (first == std::string::npos) return result;  // zero: no digits
  const std::size_t last = all.find_last_not_of('0');
  result.digits = all.substr(first, last - first + 1);
  result.leadexponent =
      static_cast<std::int64_t>(intdigits.size()) - static_cast<std::int64_t>(first) - 1 + exponent;
  return result;
}

Significand significandof(const DecimalText& number) {
  return significandof(number.intdigits, number.fracdigits,
                       clampedexponent(number.exponentdigits, number.exponentnegative));
}

// The exact decimal value of a binary number. A double's exact expansion
// below 2^-125 has fewer than 200 significant digits, a float's at most 112.
Significand exactsignificand(double value) {
  std::array<char, 240> buffer{};
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                     std::chars_format::scientific, 200);
  const std::string_view text(buffer.data(), static_cast<std::size_t>(written.ptr - buffer.data()));
  const std::size_t e = text.find('e');
  const std::string_view mantissa = text.substr(0, e);
  const std::string_view exponent = text.substr(e + 1);
  const bool negative = exponent.front() == '-';
  const std::string_view exponentdigits = exponent.substr(issign(exponent.front()) ? 1 : 0);
  return significandof(mantissa.substr(0, 1), mantissa.substr(2),
                       clampedexponent(exponentdigits, negative));
}

// Order of two positive decimals (neither zero).
bool islessthan(const Significand& a, const Significand& b) {
  if (a.leadexponent != b.leadexponent) return a.leadexponent < b.leadexponent;
  return a.digits < b.digits;  // no trailing zeros: text order is number order
}

bool isexact(const Significand& wanted, float result) {
  const Significand got = exactsignificand(realbits::widenedmagnitude(result));
  return wanted.digits == got.digits && wanted.leadexponent == got.leadexponent;
}

// Tininess as the processor tells it, after rounding: a result below the
// smallest normal, or the smallest normal itself reached from a value that
// would still fall short of it when rounded to full precision (below
// 2^-126 - 2^-151).
bool istiny(const Significand& wanted, float result) {
  const std::uint32_t magnitude = realbits::magnitude(result);
  if (magnitude < realbits::leastnormal) return true;
  if (magnitude > realbits::leastnormal) return false;
  const double limit = static_cast<double>(FLT_MIN) - std::ldexp(1.0, -151);
  return islessthan(wanted, exactsignificand(limit));
}

// Raise the flags that rounding a value beyond the range raises, by doing
// such a rounding: the results are +-Infinity and +-0.
float overflowed(bool negative) {
  volatile float big = FLT_MAX;
  volatile float result = big * big;
  return negative ? -result : result;
}

float underflowed(bool negative) {
  volatile float tiny = FLT_MIN;
  volatile float result = tiny * tiny;
  return negative ? -result : result;
}

// A tiny result raises underflow when it is inexact, as the rounding would.
void signalunderflow(const DecimalText& number, float result) {
  const std::uint32_t magnitude = realbits::magnitude(result);
  if (magnitude > realbits::leastnormal || magnitude == 0) return;
  const Significand wanted = significandof(number);
  if (istiny(wanted, result) && !isexact(wanted, result)) (void)underflowed(false);
}

bool parsereal(std::string_view body, float& value) {
  const bool negative = !body.empty() && body.front() == '-';
  const std::string_view word = body.substr(!body.empty() && issign(body.front()) ? 1 : 0);
  if (equalsignoringcase(word, "inf") || equalsignoringcase(word, "infinity")) {
    value =
        negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    return true;
  }
  if (equalsignoringcase(word, "nan")) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    value = negative ? -nan : nan;
    return true;
  }
  DecimalText number;
  if (!parsedecimal(body, number)) return false;
  const std::string text = normalizedtext(number);
  float result = 0.0f;
  const auto converted = std::from_chars(text.data(), text.data() + text.size(), result);
  if (converted.ec == std::errc::result_out_of_range) {
    // Nothing was stored: the value rounds to +-Infinity or to +-0. The
    // power of ten of its first digit tells which side of the range it is.
    result = significandof(number).leadexponent > 0 ? overflowed(number.negative)
                                                    : underflowed(number.negative);
  } else if (converted.ec != std::errc() || converted.ptr != text.data() + text.size()) {
    return false;
  } else {
    signalunderflow(number, result);
  }
  value = result;
  return true;
}

bool parseinteger(std::string_view body, std::int32_t& value) {
  const bool hassign = !body.empty() && issign(body.front());
  const bool negative = hassign && body.front() == '-';
  const std::string_view digits = body.substr(hassign ? 1 : 0);
  if (!alldigits(digits)) return false;
  // from_chars takes a minus sign but no plus sign.
  std::string text = negative ? "-" : "";
  text.append(digits);
  std::int32_t result = 0;
  const auto converted = std::from_chars(text.data(), text.data() + text.size(), result);
  if (converted.ec != std::errc() || converted.ptr != text.data() + text.size()) return false;
  value = result;
  return true;
}

bool parsevalue(std::string_view body, float& value) { return parsereal(body, value); }
bool parsevalue(std::string_view body, std::int32_t& value) { return parseinteger(body, value); }

// A repeat count: digits, greater than zero, within the 32-bit range.
bool isrepeatcount(std::string_view text) {
  if (!alldigits(text)) return false;
  std::int32_t count = 0;
  const auto converted = std::from_chars(text.data(), text.data() + text.size(), count);
  return converted.ec == std::errc() && count > 0;
}

template <class T>
Outcome readone(std::string_view text, T& value) {
  std::size_t begin = 0;
  while (begin < text.size() && isblankortab(text[begin])) ++begin;
  if (begin == text.size()) return Outcome::end;
  if (isnullmark(text[begin])) return Outcome::null;
  std::size_t end = begin;
  while (end < text.size() && !endsvalue(text[end])) ++end;
  std::string_view body = text.substr(begin, end - begin);
  const std::size_t star = body.find('*');
  if (star != std::string_view::npos) {
    if (!isrepeatcount(body.substr(0, star))) return Outcome::bad;
    body.remove_prefix(star + 1);
    if (body.empty()) return Outcome::null;
  }
  return parsevalue(body, value) ? Outcome::value : Outcome::bad;
}

int statusof(Outcome outcome) {
  switch (outcome) {
    case Outcome::value:
    case Outcome::null:
      return readok;
    case Outcome::end:
      return readend;
    case Outcome::bad:
      break;
  }
  return readbad;
}

template <class T>
int freereadwithnull(std::string_view text, T& value, bool& wasnull) {
  const Outcome outcome = readone(text, value);
  wasnull = outcome == Outcome::null;
  return statusof(outcome);
}

}  // namespace

int freeread(std::string_view text, float& value, bool& wasnull) {
  return freereadwithnull(text, value, wasnull);
}

int freeread(std::string_view text, std::int32_t& value, bool& wasnull) {
  return freereadwithnull(text, value, wasnull);
}

int freeread(std::string_view text, float& value) {
  bool wasnull = false;
  return freereadwithnull(text, value, wasnull);
}

int freeread(std::string_view text, std::int32_t& value) {
  bool wasnull = false;
  return freereadwithnull(text, value, wasnull);
}

}  // namespace records
