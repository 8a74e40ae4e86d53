// The free-form read of one value, on arbitrary text.
//
// Beyond the sanitizers, each input checks what holds for any text: a read
// that gives no value leaves the variable alone, a plain decimal value
// reads as the C library reads it, and reading raises no floating-point
// flag but those a conversion raises (inexact, underflow, overflow): never
// the denormal flag of a look at a subnormal result.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/floatingflags.hpp"
#include "records/freeread.hpp"
#include "records/records.hpp"

namespace {

bool isseparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '/'; }

// The first value of the text: from the first non-blank to the next separator.
std::string_view firstword(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  std::size_t end = begin;
  while (end < text.size() && !isseparator(text[end])) ++end;
  return text.substr(begin, end - begin);
}

bool isdecimaldigit(char c) { return c >= '0' && c <= '9'; }

// [sign] digits, the only integers both readers agree on without a repeat.
bool isplaininteger(std::string_view word) {
  if (!word.empty() && (word.front() == '+' || word.front() == '-')) word.remove_prefix(1);
  if (word.empty()) return false;
  for (const char c : word) {
    if (!isdecimaldigit(c)) return false;
  }
  return true;
}

// [sign] digits [. digits] [e [sign] digits], with at least one digit in
// the mantissa: text that strtof reads the same way.
bool isplaindecimal(std::string_view word) {
  std::size_t i = 0;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < word.size() && isdecimaldigit(word[i])) ++i, ++digits;
  if (i < word.size() && word[i] == '.') {
    ++i;
    while (i < word.size() && isdecimaldigit(word[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
    ++i;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
    std::size_t exponentdigits = 0;
    while (i < word.size() && isdecimaldigit(word[i])) ++i, ++exponentdigits;
    if (exponentdigits == 0 || exponentdigits > 6) return false;  // strtof's own limits aside
  }
  return i == word.size();
}

bool samebits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

namespace flags = vortlindrag::floatingflags;

void checkconversionflags() {
  if ((flags::raised() & (flags::invalid | flags::denormal | flags::dividebyzero)) != 0)
    std::abort();
}

void checkreal(std::string_view text) {
  const float before = 12345.5f;
  float value = before;
  bool wasnull = false;
  flags::clear();
  const int status = records::freeread(text, value, wasnull);
  checkconversionflags();
  if (status != records::readok || wasnull) {
    if (!samebits(value, before)) std::abort();  // no value, yet the variable changed
    return;
  }
  const std::string word(firstword(text));
  if (isplaindecimal(word)) {
    const float expected = std::strtof(word.c_str(), nullptr);
    if (!samebits(value, expected)) std::abort();
  }
}

void checkinteger(std::string_view text) {
  const std::int32_t before = -424242;
  std::int32_t value = before;
  bool wasnull = false;
  flags::clear();
  const int status = records::freeread(text, value, wasnull);
  checkconversionflags();
  const std::string word(firstword(text));
  if (status != records::readok || wasnull) {
    if (value != before) std::abort();
    return;
  }
  if (isplaininteger(word)) {
    errno = 0;
    const long long expected = std::strtoll(word.c_str(), nullptr, 10);
    if (errno != 0 || expected != value) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkreal(text);
  checkinteger(text);
  return 0;
}
