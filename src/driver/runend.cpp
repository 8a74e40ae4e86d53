#include "driver/runend.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <fenv.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "analysis/floatingflags.hpp"

namespace runend {

namespace {

void writeall(int fd, const char* text, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd, text, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text += put;
    size -= static_cast<std::size_t>(put);
  }
}

void writetext(int fd, std::string_view text) { writeall(fd, text.data(), text.size()); }

void writebacktrace() {
  void* frames[64];
  const int depth = ::backtrace(frames, 64);
  ::backtrace_symbols_fd(frames, depth, STDERR_FILENO);
}

struct SignalName {
  int number;
  const char* name;
  const char* description;
};

constexpr SignalName fatalsignals[] = {
    {SIGILL, "SIGILL", "Illegal instruction."},
    {SIGABRT, "SIGABRT", "Process abort signal."},
    {SIGFPE, "SIGFPE", "Floating-point exception - erroneous arithmetic operation."},
    {SIGSEGV, "SIGSEGV", "Segmentation fault - invalid memory reference."},
    {SIGBUS, "SIGBUS", "Access to an undefined portion of a memory object."},
};

// Only async-signal-safe calls: the report file needs no flushing, since
// every record reached the system when it was written.
void reportfatalsignal(int number) {
  for (const SignalName& s : fatalsignals) {
    if (s.number != number) continue;
    writetext(STDERR_FILENO, "\nProgram received signal ");
    writetext(STDERR_FILENO, s.name);
    writetext(STDERR_FILENO, ": ");
    writetext(STDERR_FILENO, s.description);
    writetext(STDERR_FILENO, "\n\nBacktrace for this error:\n");
  }
  writebacktrace();
  ::raise(number);  // the handler was reset: the default action ends the process
}

void installsignalreports() {
  // An alternate stack lets the report run after a stack overflow too. It is
  // kept for the life of the process.
  stack_t altstack{};
  altstack.ss_size = 1 << 16;
  altstack.ss_sp = std::malloc(altstack.ss_size);
  if (altstack.ss_sp != nullptr) ::sigaltstack(&altstack, nullptr);
  struct sigaction action {};
  action.sa_handler = reportfatalsignal;
  action.sa_flags = SA_RESETHAND | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (const SignalName& s : fatalsignals) ::sigaction(s.number, &action, nullptr);
  // The first backtrace may load the unwinder; do it now, not in a handler.
  void* frame[1];
  ::backtrace(frame, 1);
}

// A standard stream the process was started without would be taken by the
// first file opened, the deck or the report, and console records or the
// error report would land in it. Such a stream is connected to /dev/null.
void connectclosedstandardstreams() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    ::open("/dev/null", O_RDWR);  // the lowest free number: fd itself
  }
}

// The note for the flags raised so far, without its line end ("" when none
// of the five is raised).
std::string floatingpointnote() {
  namespace flag = vortlindrag::floatingflags;
  const std::uint32_t flags = flag::raised();
  struct Named {
    std::uint32_t flag;
    const char* name;
  };
  constexpr Named order[] = {{flag::invalid, " IEEE_INVALID_FLAG"},
                             {flag::dividebyzero, " IEEE_DIVIDE_BY_ZERO"},
                             {flag::overflow, " IEEE_OVERFLOW_FLAG"},
                             {flag::underflow, " IEEE_UNDERFLOW_FLAG"},
                             {flag::denormal, " IEEE_DENORMAL"}};
  std::string note;
  for (const Named& n : order) {
    if (flags & n.flag) note += n.name;
  }
  if (note.empty()) return note;
  return "Note: The following floating-point exceptions are signalling:" + note;
}

}  // namespace

void fixruntimesettings() {
  connectclosedstandardstreams();
  // A console nobody reads any more (the reader of a pipe has gone) loses
  // its records; the run goes on and finishes its report.
  ::signal(SIGPIPE, SIG_IGN);
  fedisableexcept(FE_ALL_EXCEPT);  // traps masked: NaN and infinities flow on
  feclearexcept(FE_ALL_EXCEPT);
  installsignalreports();
}


void normalstop() {
  const std::string note = floatingpointnote();
  if (!note.empty()) writetext(STDERR_FILENO, note + "\n");
  std::fflush(nullptr);
  std::_Exit(0);
}

void errortermination(std::string_view message, ErrorKind kind) {
  std::string report;
  if (kind == ErrorKind::system) {
    report += "Operating system error: ";
    report += std::strerror(ENOMEM);
    report += "\n";
  }
  report += message;
  report += "\n\nError termination. Backtrace:\n";
  writetext(STDERR_FILENO, report);
  writebacktrace();
  std::fflush(nullptr);
  std::_Exit(kind == ErrorKind::system ? 1 : 2);
}

void arrayfailure(vortlindrag::ArrayFailure failure) {
  if (failure == vortlindrag::ArrayFailure::sizeoverflow) {
    errortermination("Integer overflow when calculating the amount of memory to allocate",
                     ErrorKind::runtime);
  }
  errortermination("Allocation would exceed memory limit", ErrorKind::system);
}

void datastop(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace runend
