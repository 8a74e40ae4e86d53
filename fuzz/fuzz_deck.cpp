// The deck interpreter on an arbitrary deck, through the program's own path:
// the deck is a file opened on the deck unit, the summary goes to a scratch
// report on the report unit.
//
// Each input also checks the shape of what was read and written: at most
// 1000 points, y and ccl of npts elements, and a summary of exactly four
// records and one 43-character row per point, every record ended by CR LF.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "deck/processcommands.hpp"
#include "driver/mainsequence.hpp"
#include "records/records.hpp"

namespace {

// An anonymous in-memory file, reachable by name through /proc.
struct MemoryFile {
  int fd = -1;
  std::string path;
};

MemoryFile memoryfile(const char* name) {
  MemoryFile file;
  file.fd = ::memfd_create(name, 0);
  if (file.fd < 0) std::abort();
  file.path = "/proc/self/fd/" + std::to_string(file.fd);
  return file;
}

void replacecontents(const MemoryFile& file, std::string_view bytes) {
  if (::ftruncate(file.fd, 0) != 0) std::abort();
  if (::pwrite(file.fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    std::abort();
  }
}

std::string contents(const MemoryFile& file) {
  std::string bytes;
  char buffer[65536];
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(file.fd, buffer, sizeof buffer, at);
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
  return bytes;
}

// The records of the summary; aborts on a record without its CR LF.
std::size_t checkedrecords(const std::string& report, std::int32_t npts) {
  std::size_t count = 0;
  std::size_t start = 0;
  while (start < report.size()) {
    const std::size_t end = report.find("\r\n", start);
    if (end == std::string::npos) std::abort();
    const std::size_t length = end - start;
    if (count == 1 && length != 1 + vortlin::decklinelength) std::abort();  // the title
    if (count >= 4 && length != 43) std::abort();                           // a point row
    ++count;
    start = end + 2;
  }
  if (count != 4 + static_cast<std::size_t>(npts)) std::abort();
  return count;
}

void checkdeck(const vortlin::DeckRecord& deck) {
  if (deck.npts < 0 || deck.npts > vortlin::maxloadingpoints) std::abort();
  if (deck.y.size() != static_cast<std::size_t>(deck.npts)) std::abort();
  if (deck.ccl.size() != deck.y.size()) std::abort();
  if (deck.title.size() != vortlin::decklinelength) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The console record "Input data has been read." is of no interest here.
  const int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) ::dup2(null, STDOUT_FILENO);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const MemoryFile deckfile = memoryfile("deck");
  static const MemoryFile reportfile = memoryfile("report");
  replacecontents(deckfile, std::string_view(reinterpret_cast<const char*>(data), size));

  records::Units units;
  if (units.openread(records::deckunit, deckfile.path) != 0) std::abort();
  if (units.openreplace(records::reportunit, reportfile.path) != 0) std::abort();
  vortlin::DeckRecord deck;
  const vortlin::DeckOutcome outcome =
      vortlinrun::readinput(units, deck, nullptr);
  if (units.isconnected(records::deckunit)) std::abort();  // the deck is closed on every outcome
  units.close(records::reportunit);

  checkdeck(deck);
  const std::string report = contents(reportfile);
  switch (outcome) {
    case vortlin::DeckOutcome::read:
      if (deck.nterms == 0 && deck.npts != 0) std::abort();  // TERMS 0 means twice the points
      checkedrecords(report, deck.npts);
      break;
    case vortlin::DeckOutcome::toomanypoints:
      if (deck.npts != vortlin::maxloadingpoints || !report.empty()) std::abort();
      break;
    case vortlin::DeckOutcome::nostorage:
      std::abort();  // a thousand points always fit
  }
  return 0;
}
