// The one writer of deck files: the record as deck text, each number in the
// record layer's free form, which holds a float's nine significant digits.
#include <algorithm>
#include <string>
#include <string_view>

#include "records/records.hpp"
#include "vortlin/deck.hpp"

namespace vortlin {

namespace {

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string number(float value) { return std::string(trimmed(records::freeformreal(value))); }

// The reader takes the title from the column just after the keyword: a
// title that starts with a blank is written right after it, any other after
// one blank, which the reader then keeps in front of it.
std::string titleline(const std::string& title) {
  const auto last = title.find_last_not_of(' ');
  if (last == std::string::npos) return "TITLE";
  const std::string text = title.substr(0, last + 1);
  return text.front() == ' ' ? "TITLE" + text : "TITLE " + text;
}

}  // namespace

std::string decktext(const DeckRecord& deck) {
  std::string text = titleline(deck.title) + "\n";
  text += "SREF " + number(deck.sref) + "\n";
  text += "SPAN " + number(deck.span) + "\n";
  text += "TERMS " + std::to_string(deck.nterms) + "\n";
  if (deck.symloading == 0) text += "ASYM\n";
  text += "LOADING\n";
  const std::size_t points = std::min(deck.y.size(), deck.ccl.size());
  for (std::size_t k = 0; k < points; ++k)
    text += records::freeformreal(deck.y[k]) + " " + records::freeformreal(deck.ccl[k]) + "\n";
  return text;
}

}  // namespace vortlin
