#include "records/recordreader.hpp"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace records {

int RecordReader::fill() {
  if (failed_) return 0;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_, sizeof buffer_);
    if (got >= 0) {
      begin_ = 0;
      end_ = static_cast<std::size_t>(got);
      return static_cast<int>(got > 0);
    }
    if (errno == EINTR) continue;
    failed_ = true;
    return -1;
  }
}

int RecordReader::reada(std::string& variable, std::size_t n) {
  std::string record;
  bool seen = false;  // a byte or the terminator of this record was read
  for (;;) {
    if (begin_ == end_) {
      const int got = fill();
      if (got < 0) return readbad;  // reported once; later reads meet the end
      if (got == 0) break;          // the end of the input
    }
    const char c = buffer_[begin_++];
    if (std::exchange(pendingcr_, false) && c == '\n') continue;  // the LF of a CR LF pair
    seen = true;
    if (c == '\n' || c == '\r') {
      pendingcr_ = c == '\r';
      break;
    }
    if (record.size() < n) record.push_back(c);
  }
  if (!seen) return readend;
  record.resize(n, ' ');
  variable = std::move(record);
  return readok;
}

}  // namespace records
