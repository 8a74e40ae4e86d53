// Checking one deck file: read it as vortlin does, then compare the fits.
// This is the entry for programs and bindings that check decks themselves.
#pragma once

#include <string>

#include "check/comparison.hpp"
#include "deck/processcommands.hpp"

namespace vortlincheck {

struct DeckCheck {
  std::string deckname;  // the path read: as given, or with ".ccl" appended
  std::string problem;   // "DECK: reason" when the deck could not be checked, else empty
  vortlin::DeckRecord deck;
  Comparison comparison;  // meaningful only when problem is empty
};

// Reads the deck at path as vortlin does: the name as given, else with ".ccl"
// appended, then the deck with vortlin's terms rule. The message is empty on
// success, else "NAME: reason", with the system's reason where a file would
// not open. opened is the name read.
std::string readdeckfile(const std::string& path, vortlin::DeckRecord& deck,
                         std::string* opened = nullptr);

// The system's text for an errno value, as strerror gives it.
std::string systemreason(int error);

// Writes content into the file at path: empty when written, else
// "PATH: reason". The companion programs write every output file by it.
std::string writefile(const std::string& path, const std::string& content);

// Reads and checks the deck at path (or at path.ccl).
DeckCheck checkdeck(const std::string& path, double tolerance = defaulttolerance,
                    Spanwise spanwise = Spanwise::included, Systems systems = Systems::shared);

}  // namespace vortlincheck
