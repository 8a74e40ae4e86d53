// The deck's words and keywords: the keyword table and the three small text
// procedures the deck interpreter uses to split a line and recognise commands.
//
// None of them reads or writes a file, allocates or reports an error. Columns
// are counted from 1, as the deck's users count them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vortlinkeywords {

// Length of a keyword table entry: only this many characters of a word count.
inline constexpr std::size_t keywordlength = 7;

// The keyword table, upper case and blank-padded to seven characters. Entry k
// (counting from 1) is keyword code k; code 0 means "no keyword".
inline constexpr std::array<std::string_view, 6> dict = {
    "TITLE  ", "SREF   ", "SPAN   ", "TERMS  ", "LOADING", "ASYM   ",
};

// The keyword codes, by the table's order.
inline constexpr std::int32_t nokeyword = 0;
inline constexpr std::int32_t titlekeyword = 1;
inline constexpr std::int32_t srefkeyword = 2;
inline constexpr std::int32_t spankeyword = 3;
inline constexpr std::int32_t termskeyword = 4;
inline constexpr std::int32_t loadingkeyword = 5;
inline constexpr std::int32_t asymkeyword = 6;

// Turn the ASCII letters a-z into A-Z in place; every other byte is kept.
void upcase(std::span<char> text);
void upcase(std::string& text);

// The keyword code (0 to 6) of a word given alone, at its own length or
// followed by blanks. Only the first seven characters count, in any case.
std::int32_t testkeyword(std::string_view word);

// Split a line into blank-separated words (only the blank separates; a tab
// belongs to a word). Word k occupies columns istart[k-1] to iend[k-1], both
// 1-based and included. Elements beyond the words found are left as they
// were. When the line holds more words than the smaller array can take, the
// scan stops as soon as the first word beyond that capacity begins: nwords
// is then the capacity plus one and that word's column is not stored.
void parseline(std::string_view line, std::int32_t& nwords, std::span<std::int32_t> istart,
               std::span<std::int32_t> iend);

}  // namespace vortlinkeywords
