/*
 * Formats values into records and moves records between numbered units and file descriptors. On
 * output, the edit functions append fields to a string, and Units::write adds the line ending and
 * hands the whole line to the unit's Sink. On input, Units::reada passes the request to the unit's
 * RecordReader, which cuts records out of a buffer that fill() reloads. Units owns one Channel per
 * connected unit, and find() is the common gate that turns a bad or unconnected unit number into
 * null.
 */
#include "records/records.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "records/realbits.hpp"

namespace records {

namespace {

void appendjustified(std::string& record, std::string_view field, int w) {
  // Comparing as int keeps the unsigned subtraction from wrapping when the field is wider than w
  // or w is negative.
  if (static_cast<int>(field.size()) < w) record.append(w - field.size(), ' ');
  record.append(field);
}

void appendasterisks(std::string& record, int w) {
  if (w > 0) record.append(static_cast<std::size_t>(w), '*');
}

// Non-finite reals under Fw.d: the words NaN, Infinity or Inf.
void appendnonfinite(std::string& record, float value, int w) {
  std::string_view word;
  if (realbits::isnotanumber(value)) {
    word = "NaN";
  } else if (!std::signbit(value)) {
    word = w >= 8 ? "Infinity" : "Inf";
  } else {
    word = w >= 9 ? "-Infinity" : "-Inf";
  }
  // The sign counts too: negative infinity with w = 3 needs four characters for "-Inf" and becomes
  // "***".
  if (w < 3 || static_cast<int>(word.size()) > w) {
    appendasterisks(record, w);
    return;
  }
  appendjustified(record, word, w);
}

// The magnitude of a finite value as the conversion for output takes it: a
// hardware widening, so that writing a subnormal raises the denormal flag
// as any other operation on it does. Classifying the value beforehand goes
// through its bits and raises nothing.
double convertedmagnitude(float value) { return static_cast<double>(std::fabs(value)); }

}  // namespace

void editA(std::string& record, std::string_view text) { record.append(text); }

void editA(std::string& record, std::string_view text, int w) {
  if (w <= 0) return;
  const auto width = static_cast<std::size_t>(w);
  if (text.size() >= width) {
    record.append(text.substr(0, width));
  } else {
    record.append(width - text.size(), ' ');
    record.append(text);
  }
}

void editI(std::string& record, std::int32_t value, int w, int m) {
  char digits[16];
  const std::int64_t magnitude = value < 0 ? -static_cast<std::int64_t>(value) : value;
  const auto result = std::to_chars(digits, digits + sizeof digits, magnitude);
  std::string field;
  if (value < 0) field.push_back('-');
  const auto ndigits = static_cast<int>(result.ptr - digits);
  if (m > ndigits) field.append(static_cast<std::size_t>(m - ndigits), '0');
  field.append(digits, result.ptr);
  if (static_cast<int>(field.size()) > w) {
    appendasterisks(record, w);
    return;
  }
  appendjustified(record, field, w);
}

void editF(std::string& record, float value, int w, int d) {
  if (!realbits::isfinite(value)) {
    appendnonfinite(record, value, w);
    return;
  }
  // The exact binary value, rounded to d decimals, ties to even.
  char digits[80];  // the widest float, 39 integer digits, plus fraction digits
  const auto result = std::to_chars(digits, digits + sizeof digits,
                                    convertedmagnitude(value), std::chars_format::fixed, d);
  char* end = result.ptr;
  // With precision 0 to_chars writes no point, so 3.0 arrives as "3" and leaves here as "3.".
  if (d == 0) *end++ = '.';  // the point is written even with no fraction digits
  std::string_view number(digits, static_cast<std::size_t>(end - digits));
  const bool integerpartzero = number.starts_with('0');
  if (integerpartzero) number.remove_prefix(1);  // "0.500" -> ".500"
  // Taken from the sign bit, because a comparison with zero would lose the minus of -0.0.
  const bool negative = std::signbit(value);
  const int k = static_cast<int>(number.size()) + (negative ? 1 : 0);
  if (k > w || w == 1 || (w == 2 && negative)) {
    appendasterisks(record, w);
    return;
  }
  std::string field;
  if (negative) field.push_back('-');
  if (integerpartzero && k < w) field.push_back('0');
  field.append(number);
  appendjustified(record, field, w);
}

std::string freeformreal(float value) {
  std::string field;
  if (!realbits::isfinite(value)) {
    editF(field, value, 16, 0);
    return field;
  }
  const float magnitude = std::fabs(value);
  const std::uint32_t bits = realbits::magnitude(value);
  // Zero lies below the fixed-point range tested next and would otherwise be written with an
  // exponent. Here it becomes "0.00000000" in 12 columns plus 4 blanks.
  if (bits == 0) {
    editF(field, value, 12, 8);
    field.append(4, ' ');
    return field;
  }
  if (bits >= std::bit_cast<std::uint32_t>(0.1f) && bits < std::bit_cast<std::uint32_t>(1.0e9f)) {
    int integerdigits = 0;
    // These powers of ten are exact in a float, so 10.0 counts as two digits and the next float
    // below it as one.
    for (float bound = 1.0f; magnitude >= bound && integerdigits < 9; bound *= 10.0f)
      ++integerdigits;
    editF(field, value, 12, 9 - integerdigits);
    field.append(4, ' ');
    return field;
  }
  // Exponent form: d.dddddddd E sign two digits.
  char digits[40];
  const auto result =
      std::to_chars(digits, digits + sizeof digits, convertedmagnitude(value),
                    std::chars_format::scientific, 8);
  std::string_view text(digits, static_cast<std::size_t>(result.ptr - digits));
  const auto epos = text.find('e');
  std::string number(text.substr(0, epos));
  number.push_back('E');
  std::string_view exponent = text.substr(epos + 1);  // "+05", "-02", "+32"
  number.push_back(exponent.front());
  exponent.remove_prefix(1);
  if (exponent.size() < 2) number.push_back('0');
  number.append(exponent);
  if (std::signbit(value)) number.insert(number.begin(), '-');
  appendjustified(field, number, 16);
  return field;
}

void FreeRecord::separate(Kind next) {
  if (last_ != Kind::none && !(last_ == Kind::text && next == Kind::text)) record_.push_back(' ');
  last_ = next;
}

FreeRecord& FreeRecord::text(std::string_view value) {
  separate(Kind::text);
  record_.append(value);
  return *this;
}

FreeRecord& FreeRecord::integer(std::int32_t value) {
  separate(Kind::number);
  // Eleven columns hold the longest value, -2147483648, so asterisks cannot appear here.
  editI(record_, value, 11);
  return *this;
}

FreeRecord& FreeRecord::real(float value) {
  separate(Kind::number);
  record_.append(freeformreal(value));
  return *this;
}

// Replaces the whole buffer, so it may be called only when begin_ has reached end_; unread bytes
// would be lost. After a read error failed_ makes later calls report the end of the input, which
// stops a caller that loops until then.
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
    // The LF is skipped when the next record is read, not right after the CR, since it may not
    // have arrived yet and waiting for it could block. The flag is cleared by whatever byte comes
    // next. As the skip precedes seen, input ending in CR LF yields no extra empty record.
    if (std::exchange(pendingcr_, false) && c == '\n') continue;  // the LF of a CR LF pair
    seen = true;
    if (c == '\n' || c == '\r') {
      pendingcr_ = c == '\r';
      break;
    }
    // Bytes beyond n are consumed but not stored, so the next call starts at the next record.
    if (record.size() < n) record.push_back(c);
  }
  if (!seen) return readend;
  // Pads a short record: "ab" with n = 4 becomes "ab" and two blanks, and an empty line becomes n
  // blanks.
  record.resize(n, ' ');
  variable = std::move(record);
  return readok;
}

namespace {

// The system cuts a name at its first NUL: a name holding one would open
// some other file than the one named.
bool isfilename(const std::string& path) { return path.find('\0') == std::string::npos; }

}  // namespace

// A text target takes precedence over the descriptor, and with neither the record is dropped
// silently. A descriptor may accept only part of the data, so the loop goes on from the first
// unwritten byte.
void Sink::put(std::string_view record) const {
  if (text_ != nullptr) {
    text_->append(record);
    return;
  }
  if (fd_ < 0) return;
  const char* data = record.data();
  std::size_t left = record.size();
  while (left > 0) {
    const ssize_t put = ::write(fd_, data, left);
    if (put < 0) {
      if (errno == EINTR) continue;
      return;  // a refused write loses the record; the run goes on
    }
    data += put;
    left -= static_cast<std::size_t>(put);
  }
}

// What one unit is connected to. A channel without a reader refuses reads, and owned decides
// whether Units::close also closes fd.
struct Units::Channel {
  int fd = -1;
  std::string name;
  std::unique_ptr<RecordReader> reader;
  bool owned = true;
  Sink sink = Sink::descriptor(-1);
};

Units::Units() : Units(STDIN_FILENO, STDOUT_FILENO) {}

Units::Units(int inputfd, int outputfd) : Units(inputfd, outputfd, AT_FDCWD) {}

// The two console descriptors belong to the caller, so their channels are marked as not owned and
// stay open when the units are closed. Relative file names are resolved against directoryfd.
Units::Units(int inputfd, int outputfd, int directoryfd) : directory_(directoryfd) {
  channels_[consoleinput] = std::make_unique<Channel>();
  channels_[consoleinput]->fd = inputfd;
  channels_[consoleinput]->owned = false;
  channels_[consoleinput]->reader = std::make_unique<RecordReader>(inputfd);
  channels_[consoleoutput] = std::make_unique<Channel>();
  channels_[consoleoutput]->fd = outputfd;
  channels_[consoleoutput]->owned = false;
  channels_[consoleoutput]->sink = Sink::descriptor(outputfd);
}

Units::~Units() {
  for (int unit = 0; unit < maxunits; ++unit) close(unit);
}

// Null stands both for a number outside 0 to maxunits - 1 and for a unit with no connection. The
// channel stays owned by channels_, so the pointer is invalid once the unit is closed or
// reconnected.
Units::Channel* Units::find(int unit) const {
  if (unit < 0 || unit >= maxunits) return nullptr;
  return channels_[unit].get();
}

bool Units::isconnected(int unit) const { return find(unit) != nullptr; }

// Returns 0 or a positive error number. The old connection is closed only after the new file has
// passed its checks, so a failed open leaves the unit as it was.
int Units::openread(int unit, const std::string& path) {
  if (unit < 0 || unit >= maxunits) return 1;
  if (!isfilename(path)) return EINVAL;
  const int fd = ::openat(directory_, path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno ? errno : 1;
  struct stat info {};
  // Opening a directory read-only succeeds, so it has to be turned down here, before any read.
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return EISDIR;
  }
  close(unit);
  auto channel = std::make_unique<Channel>();
  channel->fd = fd;
  channel->name = path;
  channel->reader = std::make_unique<RecordReader>(fd);
  channels_[unit] = std::move(channel);
  return 0;
}

// An existing file is emptied by the open itself, before the unit's former channel is closed. A
// failed open leaves the former channel connected.
int Units::openreplace(int unit, const std::string& path) {
  if (unit < 0 || unit >= maxunits) return 1;
  if (!isfilename(path)) return EINVAL;
  const int fd = ::openat(directory_, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno ? errno : 1;
  close(unit);
  auto channel = std::make_unique<Channel>();
  channel->fd = fd;
  channel->name = path;
  channel->sink = Sink::descriptor(fd);
  channels_[unit] = std::move(channel);
  return 0;
}

// The channel's fd stays -1 even if the sink writes to a descriptor, so close() leaves that
// descriptor alone and samefile() answers false for this unit.
void Units::connect(int unit, Sink sink) {
  if (unit < 0 || unit >= maxunits) return;
  close(unit);
  auto channel = std::make_unique<Channel>();
  channel->owned = false;
  channel->sink = sink;
  channels_[unit] = std::move(channel);
}

// Closing an unconnected unit does nothing, which lets the destructor and the open functions call
// it freely. The descriptor is closed before reset() destroys the channel that holds its number,
// along with any input still buffered in the reader.
void Units::close(int unit) {
  Channel* channel = find(unit);
  if (channel == nullptr) return;
  if (channel->owned && channel->fd >= 0) ::close(channel->fd);
  channels_[unit].reset();
}

std::string Units::name(int unit) const {
  const Channel* channel = find(unit);
  return channel ? channel->name : std::string();
}

bool Units::samefile(int unit, const std::string& path) const {
  const Channel* channel = find(unit);
  if (channel == nullptr) return false;
  struct stat mine {
  }, other{};
  if (::fstat(channel->fd, &mine) != 0 || ::fstatat(directory_, path.c_str(), &other, 0) != 0) {
    return false;
  }
  // Device and inode together identify a file, so two different paths or links to it compare as
  // the same.
  return mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

void Units::write(int unit, std::string_view record) {
  const Channel* channel = find(unit);
  if (channel == nullptr) return;
  // The whole record at once, so that it is complete on disk (or on the
  // console) however the run ends afterwards.
  std::string line;
  line.reserve(record.size() + 2);
  line.append(record);
  line.append("\r\n");
  channel->sink.put(line);
}

int Units::reada(int unit, std::string& variable, std::size_t n) {
  Channel* channel = find(unit);
  // A unit opened by openreplace or connect has no reader, so reading from it gives the same
  // status as an unconnected unit.
  if (channel == nullptr || !channel->reader) return readbad;
  return channel->reader->reada(variable, n);
}

}  // namespace records
