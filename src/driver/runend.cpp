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

void endrun(const base::RunOutcome& outcome) {
  switch (outcome.ending) {
    case base::Ending::normalstop: {
      const std::string note = base::floatingpointnote(outcome.flags);
      if (!note.empty()) writetext(STDERR_FILENO, note + "\n");
      break;
    }
    case base::Ending::errortermination:
      writetext(STDERR_FILENO, base::errorreport(outcome));
      writebacktrace();
      break;
    case base::Ending::datastop:
      break;
  }
  std::fflush(nullptr);
  std::_Exit(outcome.status);
}

}  // namespace runend
