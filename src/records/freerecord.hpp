// Free-form records: fixed rules that depend only on the kinds of their
// values, and the exponent form of a real they write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace records {

// The 16 characters of a real in a free-form record.
std::string freeformreal(float value);

// A finite value in exponent form: its exact binary value rounded to
// decimals digits after the point (ties to even), "E", the exponent's sign
// and at least two digits, e.g. "-1.250E-03".
std::string exponentform(double value, int decimals);

// A free-form record: a leading blank, one separator blank between values
// except between two texts, integers as I11, reals in 16 characters.
class FreeRecord {
public:
  FreeRecord& text(std::string_view value);
  FreeRecord& integer(std::int32_t value);
  FreeRecord& real(float value);
  const std::string& str() const { return record_; }

private:
  enum class Kind { none, text, number };
  void separate(Kind next);
  std::string record_ = " ";
  Kind last_ = Kind::none;
};

}  // namespace records
