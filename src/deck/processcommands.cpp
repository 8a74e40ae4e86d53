#include "deck/processcommands.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/runarray.hpp"
#include "deck/vortlinkeywords.hpp"
#include "records/freeread.hpp"

namespace vortlin {

namespace {

// Only the first two words of a line are ever used.
constexpr std::size_t wordsused = 2;

// The words of one deck line, as parseline found them.
class DeckLine {
public:
  explicit DeckLine(const std::string& line) : line_(line) {
    vortlinkeywords::parseline(line_, nwords_, istart_, iend_);
  }
  bool hasword(std::size_t k) const { return static_cast<std::size_t>(nwords_) >= k; }
  // Word k (from 1), or an empty text when the line has fewer words.
  std::string_view word(std::size_t k) const {
    if (!hasword(k)) return {};
    const auto first = static_cast<std::size_t>(istart_[k - 1]);
    const auto last = static_cast<std::size_t>(iend_[k - 1]);
    return std::string_view(line_).substr(first - 1, last - first + 1);
  }
  // The column just after word k's last character, counted from 1.
  std::size_t columnafter(std::size_t k) const {
    return static_cast<std::size_t>(iend_[k - 1]) + 1;
  }

private:
  const std::string& line_;
  std::int32_t nwords_ = 0;
  std::array<std::int32_t, wordsused> istart_{};
  std::array<std::int32_t, wordsused> iend_{};
};

std::string blankline() { return std::string(decklinelength, ' '); }

// The title runs from the column after the keyword to column 132; the blanks
// before its text stay in front of it.
std::string titlefrom(const std::string& line, std::size_t firstcolumn) {
  std::string title = line.substr(firstcolumn - 1);
  title.resize(decklinelength, ' ');
  return title;
}

// A field takes a value only when one was read; a null, a missing or a bad
// value leaves it as it was.
template <class T>
void readsetting(std::string_view valuetext, T& field) {
  T value = field;
  bool wasnull = false;
  if (records::freeread(valuetext, value, wasnull) == records::readok && !wasnull) field = value;
}

// A table word gives a number only when it reads as a real.
bool readnumber(std::string_view word, float& value) {
  bool wasnull = false;
  return records::freeread(word, value, wasnull) == records::readok && !wasnull;
}

enum class Mode { commands, table };

// Act on one line before the loading table; tells whether the table begins.
Mode obeycommand(const std::string& line, DeckRecord& deck) {
  const DeckLine words(line);
  if (!words.hasword(1)) return Mode::commands;
  const std::string_view valuetext = words.word(2);  // empty: reads as the end of input
  switch (vortlinkeywords::testkeyword(words.word(1))) {
    case vortlinkeywords::titlekeyword:
      deck.title = titlefrom(line, words.columnafter(1));
      break;
    case vortlinkeywords::srefkeyword:
      readsetting(valuetext, deck.sref);
      break;
    case vortlinkeywords::spankeyword:
      readsetting(valuetext, deck.span);
      break;
    case vortlinkeywords::termskeyword:
      readsetting(valuetext, deck.nterms);
      break;
    case vortlinkeywords::loadingkeyword:
      deck.npts = 0;
      return Mode::table;
    case vortlinkeywords::asymkeyword:
      deck.symloading = 0;
      break;
    default:
      break;  // no command: the line is passed over
  }
  return Mode::commands;
}

// A table line's point: its first two words, both read as reals.
bool readpoint(const std::string& line, float& station, float& load) {
  const DeckLine words(line);
  if (!words.hasword(2)) return false;
  return readnumber(words.word(1), station) && readnumber(words.word(2), load);
}

// The loading table collected while the deck is read.
struct PointTable {
  std::vector<float> temp1;  // stations
  std::vector<float> temp2;  // loads
};

// Reads the deck's lines one at a time. A read that fails for a reason other
// than the end of the file ends the deck in command mode; in the table the
// line is skipped, but a second failure in a row ends the deck as well, since
// a channel that gives no record would otherwise be retried forever.
class DeckReading {
public:
  DeckReading(records::Units& units, int inunit) : units_(units), inunit_(inunit) {}

  // The next line in command mode; false at the end of the deck.
  bool nextcommandline(std::string& line) {
    return units_.reada(inunit_, line, decklinelength) == records::readok;
  }

  // The next line in table mode; false at the end of the deck.
  bool nexttableline(std::string& line) {
    bool failedbefore = false;
    for (;;) {
      const int status = units_.reada(inunit_, line, decklinelength);
      if (status == records::readok) return true;
      if (status < 0 || failedbefore) return false;
      failedbefore = true;
    }
  }

private:
  records::Units& units_;
  int inunit_;
};

// Command mode: true when the loading table begins, false at the deck's end.
bool readcommands(DeckReading& reading, DeckRecord& deck) {
  std::string line = blankline();
  while (reading.nextcommandline(line)) {
    if (obeycommand(line, deck) == Mode::table) return true;
  }
  return false;
}

// Table mode, to the end of the deck or the first point beyond the room.
DeckOutcome readtable(DeckReading& reading, DeckRecord& deck, PointTable& table) {
  std::string line = blankline();
  while (reading.nexttableline(line)) {
    float station = 0.0f;
    float load = 0.0f;
    if (!readpoint(line, station, load)) continue;
    if (deck.npts == maxloadingpoints) return DeckOutcome::toomanypoints;
    const auto k = static_cast<std::size_t>(deck.npts);
    table.temp1[k] = station;
    table.temp2[k] = load;
    ++deck.npts;
  }
  return DeckOutcome::read;
}

void startdeck(DeckRecord& deck) {
  deck.sref = 1.0f;
  deck.span = 1.0f;
  deck.title = blankline();
  deck.nterms = 0;
}

// y and ccl get exactly the points accepted.
bool keeppoints(const PointTable& table, DeckRecord& deck,
                vortlindrag::ArrayFailureHandler onfailure) {
  if (!vortlindrag::makearray(deck.y, deck.npts, onfailure)) return false;
  if (!vortlindrag::makearray(deck.ccl, deck.npts, onfailure)) return false;
  for (std::size_t k = 0; k < static_cast<std::size_t>(deck.npts); ++k) {
    deck.y[k] = table.temp1[k];
    deck.ccl[k] = table.temp2[k];
  }
  return true;
}

}  // namespace

DeckOutcome readdeck(records::Units& units, int inunit, DeckRecord& deck,
                     vortlindrag::ArrayFailureHandler onfailure) {
  startdeck(deck);
  PointTable table;
  if (!vortlindrag::makearray(table.temp1, maxloadingpoints, onfailure) ||
      !vortlindrag::makearray(table.temp2, maxloadingpoints, onfailure)) {
    return DeckOutcome::nostorage;
  }
  DeckReading reading(units, inunit);
  DeckOutcome outcome = DeckOutcome::read;
  // Without a LOADING line the table is empty.
  if (!readcommands(reading, deck)) {
    deck.npts = 0;
  } else {
    outcome = readtable(reading, deck, table);
  }
  if (!keeppoints(table, deck, onfailure)) return DeckOutcome::nostorage;
  applytermsrule(deck);
  return outcome;
}

void applytermsrule(DeckRecord& deck) {
  if (deck.nterms == 0) deck.nterms = 2 * deck.npts;
}

}  // namespace vortlin
