/*
 * Splits a deck line into words and turns a word into its keyword code. The two steps meet through
 * column numbers: parseline gives where each word begins and ends, the caller cuts the word out,
 * and testkeyword compares its padded upper-case key with the table. Nothing is kept between
 * calls.
 */
#include "deck/vortlinkeywords.hpp"

#include <algorithm>

namespace vortlinkeywords {

namespace {

constexpr char blank = ' ';

bool islowercaseletter(char c) { return c >= 'a' && c <= 'z'; }

// Length of the text without its trailing blanks.
std::size_t significantlength(std::string_view text) {
  // An empty or all-blank line gives 0, so parseline finds no words in it.
  const std::size_t last = text.find_last_not_of(blank);
  return last == std::string_view::npos ? 0 : last + 1;
}

// The seven-character key a word is compared by: cut or blank-padded.
std::array<char, keywordlength> keyof(std::string_view word) {
  std::array<char, keywordlength> key;
  // Filled first, so a short word is padded as the table is: "sref" becomes "SREF" and three
  // blanks, while "loadings" is cut to "LOADING" and matches.
  key.fill(blank);
  std::copy_n(word.begin(), std::min(word.size(), keywordlength), key.begin());
  upcase(key);
  return key;
}

}  // namespace

void upcase(std::span<char> text) {
  for (char& c : text) {
    if (islowercaseletter(c)) c = static_cast<char>(c - ('a' - 'A'));
  }
}

void upcase(std::string& text) { upcase(std::span<char>(text.data(), text.size())); }

std::int32_t testkeyword(std::string_view word) {
  const std::array<char, keywordlength> key = keyof(word);
  const std::string_view keytext(key.data(), key.size());
  for (std::size_t entry = 0; entry < dict.size(); ++entry) {
    if (dict[entry] == keytext) return static_cast<std::int32_t>(entry + 1);
  }
  return nokeyword;
}

void parseline(std::string_view line, std::int32_t& nwords, std::span<std::int32_t> istart,
               std::span<std::int32_t> iend) {
  const std::size_t capacity = std::min(istart.size(), iend.size());
  const std::size_t n = significantlength(line);
  nwords = 0;
  bool inword = false;
  // For " SPAN 10" the words get columns 2 to 5 and 7 to 8.
  for (std::size_t i = 1; i <= n; ++i) {
    const bool isblank = line[i - 1] == blank;
    if (isblank && inword) {
      iend[static_cast<std::size_t>(nwords) - 1] = static_cast<std::int32_t>(i - 1);
      inword = false;
    } else if (!isblank && !inword) {
      ++nwords;
      // A word beyond the arrays' room: the count tells the caller so.
      if (static_cast<std::size_t>(nwords) > capacity) return;
      istart[static_cast<std::size_t>(nwords) - 1] = static_cast<std::int32_t>(i);
      inword = true;
    }
  }
  // A word that reaches the last significant column meets no blank in the loop, so it is closed
  // here.
  if (inword) iend[static_cast<std::size_t>(nwords) - 1] = static_cast<std::int32_t>(n);
}

}  // namespace vortlinkeywords
