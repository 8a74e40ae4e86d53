/*
 * Maps small unit numbers to open files, console descriptors or texts in memory, and moves records
 * between them and the program. A slot of the table holds a Channel, which has a reader if the
 * unit was opened for input and a live sink if it takes output. Opening or connecting a unit first
 * releases what its slot held; reads and writes then look the slot up by number. Writing to an
 * unconnected or out-of-range unit does nothing, while reading from one gives readbad.
 */
#include "records/units.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace records {

namespace {

// The system cuts a name at its first NUL: a name holding one would open
// some other file than the one named.
bool isfilename(const std::string& path) { return path.find('\0') == std::string::npos; }

}  // namespace

void Sink::put(std::string_view record) const {
  if (text_ != nullptr) {
    text_->append(record);
    return;
  }
  // A unit opened for reading keeps the default sink on descriptor -1, so a record written to it
  // ends here.
  if (fd_ < 0) return;
  const char* data = record.data();
  std::size_t left = record.size();
  while (left > 0) {
    const ssize_t put = ::write(fd_, data, left);
    if (put < 0) {
      if (errno == EINTR) continue;
      return;  // a refused write loses the record; the run goes on
    }
    // A call may take part of the record: if 50 of 82 bytes went out, the next call starts at byte
    // 50 with 32 left.
    data += put;
    left -= static_cast<std::size_t>(put);
  }
}

// Destroying a Channel does not close fd; Units::close does that, and leaves it open when owned is
// false.
struct Units::Channel {
  int fd = -1;
  std::string name;
  std::unique_ptr<RecordReader> reader;
  bool owned = true;
  Sink sink = Sink::descriptor(-1);
};

Units::Units() : Units(STDIN_FILENO, STDOUT_FILENO) {}

Units::Units(int inputfd, int outputfd) : Units(inputfd, outputfd, AT_FDCWD) {}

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

Units::Channel* Units::find(int unit) const {
  if (unit < 0 || unit >= maxunits) return nullptr;
  return channels_[unit].get();
}

bool Units::isconnected(int unit) const { return find(unit) != nullptr; }

int Units::openread(int unit, const std::string& path) {
  if (unit < 0 || unit >= maxunits) return 1;
  if (!isfilename(path)) return EINVAL;
  const int fd = ::openat(directory_, path.c_str(), O_RDONLY | O_CLOEXEC);
  // The fallback to 1 keeps a failure from being returned as 0, which means success.
  if (fd < 0) return errno ? errno : 1;
  struct stat info {};
  // Opening a directory read-only succeeds on POSIX systems, so the kind of file has to be checked
  // after the open.
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return EISDIR;
  }
  // The old connection goes only once the new file is open, so a failed open leaves the unit as it
  // was.
  close(unit);
  auto channel = std::make_unique<Channel>();
  channel->fd = fd;
  channel->name = path;
  channel->reader = std::make_unique<RecordReader>(fd);
  channels_[unit] = std::move(channel);
  return 0;
}

int Units::openreplace(int unit, const std::string& path) {
  if (unit < 0 || unit >= maxunits) return 1;
  if (!isfilename(path)) return EINVAL;
  // O_TRUNC empties an existing file at this point, so a caller must call samefile before, not
  // after.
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

// The new channel has neither descriptor nor reader of its own, so reada on this unit gives
// readbad and samefile gives false.
void Units::connect(int unit, Sink sink) {
  if (unit < 0 || unit >= maxunits) return;
  close(unit);
  auto channel = std::make_unique<Channel>();
  channel->owned = false;
  channel->sink = sink;
  channels_[unit] = std::move(channel);
}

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

// Compares device and inode rather than names, so a link or another spelling of the path still
// matches. A path that does not exist gives false.
bool Units::samefile(int unit, const std::string& path) const {
  const Channel* channel = find(unit);
  if (channel == nullptr) return false;
  struct stat mine {
  }, other{};
  if (::fstat(channel->fd, &mine) != 0 || ::fstatat(directory_, path.c_str(), &other, 0) != 0) {
    return false;
  }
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
  if (channel == nullptr || !channel->reader) return readbad;
  return channel->reader->reada(variable, n);
}

}  // namespace records
