// Turns decks into seeds for fuzz_fit: fitseeds OUTDIR DECK...
//
// Each deck is read by the program's own deck reader and written in the
// layout fuzz_fit reads, cut to the 40 stations and 40 terms it takes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "deck/processcommands.hpp"
#include "records/records.hpp"

namespace {

constexpr std::int32_t maxstations = 40;
constexpr std::int32_t maxterms = 40;
constexpr std::int32_t smallcount = 12;

// The byte fuzz_fit reads as a count no greater than c: c itself up to 12,
// one of the sixteen highest values beyond.
char countbyte(std::int32_t c) {
  if (c <= smallcount) return static_cast<char>(c);
  return static_cast<char>(240 + (c - smallcount - 1) * 15 / (maxstations - smallcount - 1));
}

void putreal(std::string& seed, float value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  seed.append(bytes, sizeof bytes);
}

std::string seedfrom(vortlin::DeckRecord& deck) {
  vortlin::applytermsrule(deck);
  const std::int32_t npts = std::min(deck.npts, maxstations);
  std::string seed;
  seed.push_back(countbyte(npts));
  seed.push_back(countbyte(std::clamp(deck.nterms, 0, maxterms)));
  seed.push_back(static_cast<char>(deck.symloading != 0 ? 1 : 0));
  putreal(seed, deck.span);
  for (std::int32_t i = 0; i < npts; ++i) {
    putreal(seed, deck.y[static_cast<std::size_t>(i)]);
    putreal(seed, deck.ccl[static_cast<std::size_t>(i)]);
  }
  return seed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fitseeds OUTDIR DECK...\n");
    return 2;
  }
  const std::filesystem::path outdir = argv[1];
  int written = 0;
  for (int k = 2; k < argc; ++k) {
    records::Units units;
    if (units.openread(records::deckunit, argv[k]) != 0) continue;
    vortlin::DeckRecord deck;
    if (vortlin::readdeck(units, records::deckunit, deck, nullptr) ==
        vortlin::DeckOutcome::nostorage) {
      continue;
    }
    std::ofstream out(outdir / ("seed" + std::to_string(written++)), std::ios::binary);
    const std::string seed = seedfrom(deck);
    out.write(seed.data(), static_cast<std::streamsize>(seed.size()));
  }
  return 0;
}
