// The table of units and the files behind them: the program's fixed unit
// numbers, where each unit's records go and where its reads come from.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "records/recordreader.hpp"

namespace records {

// The program's fixed unit numbers.
inline constexpr int deckunit = 1;
inline constexpr int reportunit = 2;
inline constexpr int consoleinput = 5;
inline constexpr int consoleoutput = 6;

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
