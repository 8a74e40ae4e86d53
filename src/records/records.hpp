// The record layer: every line the program writes or reads passes through here.
//
// A record is one line. Formatted records are built field by field with the
// edit items A, Aw, Iw, Iw.m and Fw.d; free-form records follow fixed rules
// that depend only on the kinds of their values. Every record written to a
// unit ends in CR LF. Reads take one record into fixed-length text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace records {

// The program's fixed unit numbers.
inline constexpr int deckunit = 1;
inline constexpr int reportunit = 2;
inline constexpr int consoleinput = 5;
inline constexpr int consoleoutput = 6;

// Status of a read with status capture: 0 success, negative at the end of the
// input, positive for a bad value or a failing channel.
inline constexpr int readok = 0;
inline constexpr int readend = -1;
inline constexpr int readbad = 1;

// --- Edit items: each appends one field to a record under construction. ---

// A: the whole text. Aw: a field of w characters (blank-filled on the left
// when the text is shorter, cut when it is longer).
void editA(std::string& record, std::string_view text);
void editA(std::string& record, std::string_view text, int w);
// Iw (m < 0) and Iw.m: right-justified decimal, asterisks on overflow.
void editI(std::string& record, std::int32_t value, int w, int m = -1);
// Fw.d: the exact binary value rounded to d decimals (ties to even), minus sign
// kept on a negative value that rounds to zero, asterisks on overflow, and the
// words Infinity, Inf and NaN for non-finite values.
void editF(std::string& record, float value, int w, int d);

// The 16 characters of a real in a free-form record.
std::string freeformreal(float value);

// A free-form record: a leading blank, one separator blank between values
// except between two texts, integers as I11, reals in 16 characters.
class FreeRecord {
public:
  FreeRecord& text(std::string_view value);
  FreeRecord& integer(std::int32_t value);
  FreeRecord& real(float value);
  const std::string& str() const { return record_; }

private:
  enum class Kind { none, text, number };
  void separate(Kind next);
  std::string record_ = " ";
  Kind last_ = Kind::none;
};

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

// Where a unit's records go: a file descriptor or a text in memory, either
// of them the caller's (the unit neither closes the one nor frees the other).
class Sink {
public:
  static Sink descriptor(int fd) { return Sink(fd, nullptr); }
  static Sink memory(std::string& text) { return Sink(-1, &text); }

  // One whole record, its line end included: appended to the text, or handed
  // to the system in one call (repeated only for what a call leaves unwritten).
  void put(std::string_view record) const;

private:
  Sink(int fd, std::string* text) : fd_(fd), text_(text) {}
  int fd_;
  std::string* text_;
};

// The table of units. The console units 5 and 6 are always connected; the
// deck and the report are connected by the opening dialogue. Every record is
// handed to its sink as soon as it is complete, so whatever ends the run,
// the files hold every record written before the end.
class Units {
public:
  // The console on standard input and standard output.
  Units();
  // The console on the given descriptors, which stay the caller's: a run
  // made inside another program reads and writes its console there.
  // Relative file names resolve in the current directory, or in the
  // directory open on directoryfd (also the caller's).
  Units(int inputfd, int outputfd);
  Units(int inputfd, int outputfd, int directoryfd);
  ~Units();
  Units(const Units&) = delete;
  Units& operator=(const Units&) = delete;

  // Open an existing file (not a directory) read-only at its first record. 0 on
  // success, nonzero on failure (missing, unreadable, a directory).
  int openread(int unit, const std::string& path);
  // Create or truncate a file for writing. 0 on success, nonzero on failure.
  int openreplace(int unit, const std::string& path);
  // Connect the unit, a console unit too, for writing to the sink, in place
  // of what it was connected to.
  void connect(int unit, Sink sink);
  void close(int unit);
  bool isconnected(int unit) const;
  // The name under which the unit was opened.
  std::string name(int unit) const;
  // True when the unit and the file at path are the same file.
  bool samefile(int unit, const std::string& path) const;

  // Write one record to the unit's sink; CR LF is appended.
  void write(int unit, std::string_view record);
  // The "(A)" read with status capture.
  int reada(int unit, std::string& variable, std::size_t n);

private:
  struct Channel;
  Channel* find(int unit) const;
  static constexpr int maxunits = 8;
  std::unique_ptr<Channel> channels_[maxunits];
  int directory_;  // where relative names resolve
};

}  // namespace records
