// The record reader: one record at a time from a byte stream, taken into
// fixed-length text.
#pragma once

#include <cstddef>
#include <string>

namespace records {

// Status of a read with status capture: 0 success, negative at the end of the
// input, positive for a bad value or a failing channel.
inline constexpr int readok = 0;
inline constexpr int readend = -1;
inline constexpr int readbad = 1;

// Reads records from a byte stream: a record ends at LF, CR or CR LF; a last
// line without terminator is a record too.
class RecordReader {
public:
  explicit RecordReader(int fd) : fd_(fd) {}
  // The "(A)" read: the first n characters of the next record, blank-padded.
  // The rest of a longer record is skipped. On status other than readok the
  // variable is left unchanged.
  int reada(std::string& variable, std::size_t n);

private:
  int fill();  // > 0 bytes read, 0 end, < 0 error
  int fd_;
  char buffer_[65536];
  std::size_t begin_ = 0, end_ = 0;
  bool pendingcr_ = false;  // a CR ended the last record: skip one LF after it
  bool failed_ = false;
};

}  // namespace records
