// The "(A)" read over arbitrary bytes.
//
// The first byte chooses the length of the text variable and the second how
// the bytes arrive: one packet per read of the channel, so that a record, or
// the CR and LF of one terminator, can be split between two reads. Every
// record read is compared with a plain split of the same bytes.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.hpp"

namespace {

// Records as the rules define them: a record ends at LF, CR or CR LF; a last
// line without a terminator is a record too; nothing at all is no record.
std::vector<std::string> splitrecords(std::string_view bytes) {
  std::vector<std::string> result;
  std::string current;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      result.push_back(current);
      current.clear();
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      continue;
    }
    current.push_back(c);
  }
  if (!current.empty()) result.push_back(current);
  return result;
}

std::string fitted(std::string record, std::size_t n) {
  record.resize(n, ' ');
  return record;
}

// Few enough packets, none too long, to fit the socket's buffer without a
// second thread and to be taken whole by any read.
constexpr std::size_t maxpackets = 64;
constexpr std::size_t maxinput = 4096;  // dozens of records: more finds nothing new

// A channel that gives one packet per read, then the end.
int packetchannel(std::string_view bytes, std::size_t packetsize) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0) std::abort();
  std::size_t packets = 0;
  while (!bytes.empty()) {
    const std::size_t size =
        ++packets == maxpackets ? bytes.size() : std::min(packetsize, bytes.size());
    if (::write(ends[1], bytes.data(), size) != static_cast<ssize_t>(size)) std::abort();
    bytes.remove_prefix(size);
  }
  ::close(ends[1]);
  return ends[0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > maxinput) return 0;
  const std::size_t n = data[0] % 140;  // around the deck's 132 columns, 0 included
  const std::size_t packetsize = 1 + data[1] % 32;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

  const int fd = packetchannel(bytes, packetsize);
  auto reader = std::make_unique<records::RecordReader>(fd);
  const std::vector<std::string> expected = splitrecords(bytes);
  std::string variable = "unchanged";
  for (const std::string& record : expected) {
    if (reader->reada(variable, n) != records::readok) std::abort();
    if (variable != fitted(record, n)) std::abort();
  }
  for (int extra = 0; extra < 2; ++extra) {  // the end stays the end
    const std::string before = variable;
    if (reader->reada(variable, n) != records::readend) std::abort();
    if (variable != before) std::abort();
  }
  ::close(fd);
  return 0;
}
