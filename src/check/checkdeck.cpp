#include "check/checkdeck.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "records/records.hpp"

namespace vortlincheck {

namespace {

// Opens the deck on the deck unit as vortlin's dialogue does: the name as
// given, then with ".ccl" appended. When neither opens, the failure told is
// the first that is not a missing file (a folder, a file without read
// permission), else the name as given.
std::string opendeck(records::Units& units, const std::string& path, std::string& opened) {
  std::string told;
  int toldreason = 0;
  for (const std::string& name : {path, path + ".ccl"}) {
    const int error = units.openread(records::deckunit, name);
    if (error == 0) {
      opened = name;
      return {};
    }
    if (told.empty() || (toldreason == ENOENT && error != ENOENT)) {
      told = name + ": " + systemreason(error);
      toldreason = error;
    }
  }
  return told;
}

}  // namespace

std::string systemreason(int error) {
  char buffer[256];
  // The GNU strerror_r: thread-safe, and it returns the text.
  return strerror_r(error, buffer, sizeof buffer);
}

std::string writefile(const std::string& path, const std::string& content) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  bool written = file != nullptr;
  if (written) written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
  int error = errno;
  if (file != nullptr && std::fclose(file) != 0 && written) {
    written = false;
    error = errno;
  }
  return written ? std::string() : path + ": " + systemreason(error);
}

std::string readdeckfile(const std::string& path, vortlin::DeckRecord& deck,
                         std::string* opened) {
  records::Units units;
  std::string name = path;
  if (std::string failure = opendeck(units, path, name); !failure.empty()) return failure;
  if (opened != nullptr) *opened = name;
  const vortlin::DeckOutcome outcome = vortlin::readdeck(units, records::deckunit, deck, nullptr);
  units.close(records::deckunit);
  switch (outcome) {
    case vortlin::DeckOutcome::read:
      if (reportfitpossible(deck)) return {};
      return name + ": " + std::to_string(deck.nterms) + " terms are more than vortlin can fit";
    case vortlin::DeckOutcome::toomanypoints:
      return name + ": more than " + std::to_string(vortlin::maxloadingpoints) + " loading points";
    case vortlin::DeckOutcome::nostorage:
      break;
  }
  return name + ": not enough memory for the loading table";
}

DeckCheck checkdeck(const std::string& path, double tolerance, Spanwise spanwise,
                    Systems systems) {
  DeckCheck check;
  check.deckname = path;
  check.problem = readdeckfile(path, check.deck, &check.deckname);
  if (check.problem.empty()) check.comparison = compare(check.deck, tolerance, spanwise, systems);
  return check;
}

}  // namespace vortlincheck
