// Hostile and unusual decks, run end to end: whatever the program is given,
// it ends in one of its defined ways, and vortlin.out holds every record
// written before the end, each one complete.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "runvortlin.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define VORTLIN_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORTLIN_UNDER_ASAN 1
#endif
#endif

namespace {

namespace fs = std::filesystem;
using vortlintest::crlflines;
using vortlintest::maskreport;
using vortlintest::RunResult;
using vortlintest::ScratchDir;

// --- Expected records, written out by hand from the record rules. ---

std::string header(const std::string& deckname) {
  return " INDUCED DRAG FROM SPAN LOADING\r\n"
         "    Program version 0.9 (28 January 2009)\r\n"
         "    Input file: " +
         deckname +
         "\r\n"
         "    Computed on <date>\r\n"
         "  \r\n";
}

std::string titlerecord(const std::string& title) {
  std::string record = " " + title;
  record.resize(1 + 132, ' ');
  return record + "\r\n";
}

const std::string columnheading = "             y           ccl          eta\r\n";

// span 1, area 1 and span 2, area 1: the starting values and one change.
const std::string unitwing =
    " span=   1.00000000        area=   1.00000000        AR=   1.00000000    \r\n";
const std::string spantwo =
    " span=   2.00000000        area=   1.00000000        AR=   4.00000000    \r\n";

// The report up to the end of the input summary.
std::string summary(const std::string& deckname, const std::string& title,
                    const std::string& spanrecord, const std::string& rows) {
  return header(deckname) + " Summary of Input Data\r\n" + titlerecord(title) + spanrecord +
         columnheading + rows;
}

const std::string prompt = " Enter the name of the input file:";
const std::string inputread = " Input data has been read.";
const std::string goodbye = " VortlinDrag has terminated successfully.";

// --- Running the program. ---

RunResult rundeck(const std::string& deck, const std::string& name = "h.ccl") {
  ScratchDir dir;
  dir.write(name, deck);
  return vortlintest::runvortlin(dir.path(), name + "\n");
}

std::vector<std::string> consolelines(const RunResult& run) { return crlflines(run.console); }

// The report, date masked, up to the coefficient table.
std::string summarypart(const std::string& report) {
  const std::string masked = maskreport(report);
  return masked.substr(0, masked.find(" Fourier Coefficients"));
}
std::string summarypart(const RunResult& run) { return summarypart(run.report); }

// The console records after "Reading from ...".
std::vector<std::string> afterreading(const RunResult& run) {
  const auto lines = consolelines(run);
  std::vector<std::string> rest;
  bool seen = false;
  for (const auto& line : lines) {
    if (seen) rest.push_back(line);
    if (line.starts_with(" Reading from ")) seen = true;
  }
  return rest;
}

// The console of a run that goes to its end: the deck read, the two
// condition records and the two closing records.
void expectnormalconsole(const RunResult& run) {
  const auto rest = afterreading(run);
  ASSERT_EQ(rest.size(), 5u) << run.console;
  EXPECT_EQ(rest[0], inputread);
  EXPECT_TRUE(rest[1].starts_with(" Condition number= ")) << rest[1];
  EXPECT_TRUE(rest[2].starts_with(" Condition number= ")) << rest[2];
  EXPECT_EQ(rest[3], " File vortlin.out added to your directory.");
  EXPECT_EQ(rest[4], goodbye);
}

// Every record of the report is complete: the file ends in CR LF.
void expectcompleterecords(const RunResult& run) {
  ASSERT_TRUE(run.reportexists);
  EXPECT_TRUE(run.report.ends_with("\r\n")) << "a record was cut short";
}

// The record that starts with prefix, or "" when there is none.
std::string recordstarting(const std::string& text, const std::string& prefix) {
  for (const auto& line : crlflines(text)) {
    if (line.starts_with(prefix)) return line;
  }
  return {};
}

// The coefficient rows of the report.
std::vector<std::string> coefficientrows(const RunResult& run) {
  const auto lines = crlflines(run.report);
  std::vector<std::string> rows;
  bool intable = false;
  for (const auto& line : lines) {
    if (line.starts_with("  CL=")) break;
    if (intable) rows.push_back(line);
    if (line == " Fourier Coefficients of Sine Series") intable = true;
  }
  return rows;
}

const std::vector<std::string> notermsending{
    inputread, " There are no Fourier terms to fit: the deck gives no loading points",
    " and no positive TERMS. Nothing was computed."};

// A fixed scramble of every byte value: NUL, CR, LF, controls and bytes
// above 127, no record structure to speak of.
std::string binarybytes(std::size_t size) {
  std::string bytes;
  bytes.reserve(size);
  std::uint32_t state = 2463534242u;
  while (bytes.size() < size) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    bytes.push_back(static_cast<char>(state & 0xff));
  }
  return bytes;
}

// Bytes without a line end, so that they stay inside one record.
std::string binaryline(std::size_t size) {
  std::string bytes = binarybytes(size);
  for (char& c : bytes) {
    if (c == '\n' || c == '\r') c = '\x01';
  }
  return bytes;
}

// --- Files that are no deck at all. ---

TEST(HostileDeck, ABinaryFileIsADeckWithoutLoading) {
  const auto run = rundeck(binarybytes(65536));
  EXPECT_EQ(afterreading(run), notermsending);
  EXPECT_EQ(maskreport(run.report), summary("h.ccl", "", unitwing, ""));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
}

TEST(HostileDeck, BinaryLinesBetweenCommandsAndPointsArePassedOver) {
  const std::string deck = binaryline(3000) + "\nSPAN 2\n" + binaryline(5000) + "\nLOADING\n" +
                           binaryline(700) + "\n0.5 1.0\n" + binaryline(20) + "\n";
  const auto run = rundeck(deck);
  EXPECT_EQ(summarypart(run),
            summary("h.ccl", "", spantwo, "   1      0.50000      1.00000      0.25000\r\n"));
  EXPECT_EQ(coefficientrows(run).size(), 2u);
  expectnormalconsole(run);
  EXPECT_EQ(run.status, 0);
  expectcompleterecords(run);
}

// A NUL is an ordinary character: it is no blank, so it joins the word it
// touches, and a word with a NUL is neither a keyword nor a number.
TEST(HostileDeck, NulBytesInsideLinesAreOrdinaryCharacters) {
  using namespace std::string_literals;
  const std::string deck =
      "TITLE wing\0with a NUL\n"  // the title keeps the NUL
      "SPAN\0 9\n"                // no keyword: passed over
      "SPAN 4\0\n"                // no number: span stays 1
      "SREF 2\n"
      "LOADING\n"
      "0.0 1.0 \0third word\n"  // a point: the third word is not looked at
      "0.5\0 9\n"               // no point
      "0.5 9\0\n"               // no point
      "\0\n"                    // one word: no point
      "0.25 0.5\n"s;
  const auto run = rundeck(deck);
  const std::string rows =
      "   1      0.00000      1.00000      0.00000\r\n"
      "   2      0.25000      0.50000      0.25000\r\n";
  const std::string halfarea =
      " span=   1.00000000        area=   2.00000000        AR=  0.500000000    \r\n";
  EXPECT_EQ(summarypart(run), summary("h.ccl", " wing\0with a NUL"s, halfarea, rows));
  EXPECT_EQ(coefficientrows(run).size(), 4u) << "twice the two points";
  expectnormalconsole(run);
  EXPECT_EQ(run.status, 0);
  expectcompleterecords(run);
}

// Reading a process's own memory at offset 0 fails with an I/O error: the
// deck ends at the failed read, as if the file ended there.
TEST(HostileDeck, AReadErrorEndsTheDeckLikeItsEnd) {
  if (!fs::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc";
  ScratchDir dir;
  const auto run = vortlintest::runvortlin(dir.path(), "/proc/self/mem\n");
  EXPECT_EQ(afterreading(run), notermsending);
  EXPECT_EQ(maskreport(run.report), summary("/proc/self/mem", "", unitwing, ""));
  EXPECT_EQ(run.status, 0);
}

// --- Sizes far beyond what a deck needs. ---

TEST(HostileDeck, ATenMegabyteLineIsCutAndTheNextLineIsItsOwnRecord) {
  const std::string deck = "SPAN 4 " + std::string(10u << 20, 'y') + "\nLOADING\n1.0 2.0\n";
  const auto run = rundeck(deck);
  const std::string spanfour =
      " span=   4.00000000        area=   1.00000000        AR=   16.0000000    \r\n";
  EXPECT_EQ(summarypart(run),
            summary("h.ccl", "", spanfour, "   1      1.00000      2.00000      0.25000\r\n"));
  expectnormalconsole(run);
  EXPECT_EQ(run.status, 0);
}

TEST(HostileDeck, ATenMegabyteTitleWithoutALineEndKeepsItsFirstColumns) {
  std::string deck = "TITLE";
  while (deck.size() < (10u << 20)) deck += " abc";
  const auto run = rundeck(deck);
  std::string title;
  while (title.size() < 127) title += " abc";
  title.resize(127);  // columns 6 to 132
  EXPECT_EQ(maskreport(run.report), summary("h.ccl", title, unitwing, ""));
  EXPECT_EQ(afterreading(run), notermsending);
  EXPECT_EQ(run.status, 0);
}

TEST(HostileDeck, TwoHundredThousandLinesOfProseBeforeLoading) {
  std::string deck;
  for (int k = 0; k < 200000; ++k) {
    deck += "This is line " + std::to_string(k) + " of a long story about wings.\n";
  }
  deck += "SPAN 2\nLOADING\n0.0 1.0\n";
  const auto run = rundeck(deck);
  EXPECT_EQ(summarypart(run),
            summary("h.ccl", "", spantwo, "   1      0.00000      1.00000      0.00000\r\n"));
  expectnormalconsole(run);
  EXPECT_EQ(run.status, 0);
  expectcompleterecords(run);
}

// --- Values no wing has. ---

struct ValueCase {
  const char* name;
  const char* load;   // as written in the deck
  const char* field;  // its F13.5 field in the summary
  const char* flag;   // a flag the note at the stop must name, or ""
};
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class OddLoad : public testing::TestWithParam<ValueCase> {};

// One point at y = 0.25 of a wing of span 2: eta is 0.125.
TEST_P(OddLoad, IsShownAsAWordAndTheRunEndsNormally) {
  const ValueCase& c = GetParam();
  const auto run = rundeck(std::string("SPAN 2\nLOADING\n0.25 ") + c.load + "\n");
  const std::string row = std::string("   1      0.25000") + c.field + "      0.12500\r\n";
  EXPECT_EQ(summarypart(run), summary("h.ccl", "", spantwo, row));
  expectnormalconsole(run);
  EXPECT_EQ(run.status, 0);
  if (*c.flag != '\0') {
    EXPECT_NE(run.errors.find(c.flag), std::string::npos) << run.errors;
  }
  expectcompleterecords(run);
}

INSTANTIATE_TEST_SUITE_P(
    Values, OddLoad,
    testing::Values(
        ValueCase{"NaN", "NaN", "          NaN", ""}, ValueCase{"Inf", "Inf", "     Infinity", ""},
        ValueCase{"MinusInfinity", "-infinity", "    -Infinity", ""},
        ValueCase{"OverflowsSinglePrecision", "1e39", "     Infinity", " IEEE_OVERFLOW_FLAG"},
        ValueCase{"NegativeOverflow", "-1.0d39", "    -Infinity", " IEEE_OVERFLOW_FLAG"},
        ValueCase{"UnderflowsToZero", "1e-50", "      0.00000", " IEEE_UNDERFLOW_FLAG"}),
    [](const auto& info) { return std::string(info.param.name); });

// y = 1.5 on a span of 2 is beyond the tip: arccos(1.5) is not a number,
// and it reaches every coefficient and both drags.
TEST(HostileDeck, AStationBeyondTheTipGivesNotANumberThroughout) {
  const auto run = rundeck("SPAN 2\nLOADING\n0.0 1.0\n1.5 0.5\n");
  const auto rows = coefficientrows(run);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], "   1         NaN");
  EXPECT_EQ(rows[3], "   7         NaN");
  EXPECT_EQ(recordstarting(run.report, "  CL="), "  CL=      NaN   CD=      NaN");
  EXPECT_EQ(recordstarting(run.report, "CD from"), "CD from the simple function=      NaN");
  EXPECT_NE(run.errors.find(" IEEE_INVALID_FLAG"), std::string::npos) << run.errors;
  expectnormalconsole(run);
  EXPECT_EQ(run.status, 0);
  expectcompleterecords(run);
}

// Two points at the root: sin(theta) = 1 and sin(3 theta) = -1 in both rows,
// so the first elimination step leaves the second column exactly zero and
// the system is exactly singular in both fits.
TEST(HostileDeck, RepeatedStationsAreKeptAndMakeTheSystemSingular) {
  const auto run = rundeck("TERMS 2\nLOADING\n0.0 1.0\n0.0 1.0\n");
  const std::string rows =
      "   1      0.00000      1.00000      0.00000\r\n"
      "   2      0.00000      1.00000      0.00000\r\n";
  EXPECT_EQ(summarypart(run), summary("h.ccl", "", unitwing, rows));
  const std::vector<std::string> expected{inputread, " Condition number=   1.00000003E+32",
                                          " Condition number=   1.00000003E+32",
                                          " File vortlin.out added to your directory.", goodbye};
  EXPECT_EQ(afterreading(run), expected);
  EXPECT_EQ(coefficientrows(run).size(), 2u);
  EXPECT_EQ(run.status, 0);
  expectcompleterecords(run);
}

// The 1001st point stops the run even when it comes after thousands of
// lines that are no points.
TEST(HostileDeck, APointBeyondTheThousandthStopsTheRunWithStatusTwo) {
  std::string deck = "SPAN 3000\nLOADING\n";
  for (int k = 0; k < 1000; ++k) deck += std::to_string(k) + " 1.0\n";
  for (int k = 0; k < 5000; ++k) deck += "not a point\n";
  deck += "1000 1.0";
  const auto run = rundeck(deck);
  const auto rest = afterreading(run);
  ASSERT_FALSE(rest.empty());
  EXPECT_NE(rest.front().find("at most 1000 points"), std::string::npos) << rest.front();
  EXPECT_EQ(run.console.find("Condition number="), std::string::npos);
  EXPECT_EQ(run.console.find("Input data has been read."), std::string::npos);
  EXPECT_EQ(maskreport(run.report), header("h.ccl")) << "nothing but the header was written";
  EXPECT_EQ(run.status, 2);
}

// --- TERMS values and the rule for arrays sized at run time. ---

// Two points, so that the summary is known whatever TERMS does.
const std::string twopoints = "LOADING\n0.0 1.0\n0.25 0.5\n";
const std::string tworows =
    "   1      0.00000      1.00000      0.00000\r\n"
    "   2      0.25000      0.50000      0.25000\r\n";

struct TooLargeCase {
  const char* name;
  const char* terms;
};
void PrintTo(const TooLargeCase& c, std::ostream* os) { *os << c.name; }

class TooManyTerms : public testing::TestWithParam<TooLargeCase> {};

// 100002 squared times 4 bytes for the bordered system, or 4 times
// 2 000 000 000 bytes for the coefficients: neither fits in 32 bits.
TEST_P(TooManyTerms, EndInErrorTerminationAfterTheSummary) {
  const auto run = rundeck(std::string("TERMS ") + GetParam().terms + "\n" + twopoints);
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(
      run.errors.starts_with("Integer overflow when calculating the amount of memory "
                             "to allocate\n\nError termination. Backtrace:\n"))
      << run.errors;
  EXPECT_EQ(afterreading(run), std::vector<std::string>{inputread});
  EXPECT_EQ(maskreport(run.report), summary("h.ccl", "", unitwing, tworows))
      << "the report holds every record written before the end";
}

INSTANTIATE_TEST_SUITE_P(Terms, TooManyTerms,
                         testing::Values(TooLargeCase{"HundredThousand", "100000"},
                                         TooLargeCase{"TwoThousandMillion", "2000000000"},
                                         TooLargeCase{"LargestInteger", "2147483647"},
                                         TooLargeCase{"FirstOrderBeyond32Bits", "32766"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A value beyond the 32-bit range is no integer: TERMS keeps what it had.
struct UnreadableCase {
  const char* name;
  const char* deck;
  std::size_t rows;
};
void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class UnreadableTerms : public testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableTerms, LeaveTheNumberOfTermsAsItWas) {
  const auto run = rundeck(std::string(GetParam().deck) + twopoints);
  EXPECT_EQ(coefficientrows(run).size(), GetParam().rows);
  expectnormalconsole(run);
  EXPECT_EQ(run.status, 0);
  expectcompleterecords(run);
}

INSTANTIATE_TEST_SUITE_P(
    Terms, UnreadableTerms,
    testing::Values(UnreadableCase{"ThreeThousandMillion", "TERMS 3000000000\n", 4},
                    UnreadableCase{"TwoToThe31AfterThree", "TERMS 3\nTERMS 2147483648\n", 3},
                    UnreadableCase{"BelowTheRangeAfterOne", "TERMS 1\nTERMS -2147483649\n", 1},
                    UnreadableCase{"TwentyDigits", "TERMS 5\nTERMS 99999999999999999999\n", 5}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Running the program by hand: a memory limit, a deck that never ends. ---

struct Child {
  pid_t pid = -1;
};

constexpr uid_t nobody = 65534;
constexpr rlim_t gib = rlim_t{1} << 30;

// How the program is started: limits, the OpenMP runtime's thread count
// (the program itself reads no environment), and the user it runs as.
struct ChildSettings {
  rlim_t addressspace = 0;  // bytes; 0 leaves the limit alone
  rlim_t stack = 0;         // bytes; 0 leaves the limit alone
  const char* ompthreads = nullptr;
  uid_t user = ::geteuid();
  bool withoutoutput = false;  // started with standard output and error closed
  bool unreadconsole = false;  // standard output a pipe that nobody reads
  int console = -1;            // standard output this descriptor instead of a file
};

bool setlimit(int resource, rlim_t bytes) {
  if (bytes == 0) return true;
  const struct rlimit limit { bytes, bytes };
  return ::setrlimit(resource, &limit) == 0;
}

// Starts vortlin in dir with standard input, output and error on files of io.
Child startvortlin(const fs::path& dir, const fs::path& io, const ChildSettings& settings = {}) {
  const std::string in = (io / "stdin").string(), out = (io / "stdout").string(),
                    err = (io / "stderr").string(), where = dir.string();
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!std::string_view(*e).starts_with("OMP_NUM_THREADS=")) environment.emplace_back(*e);
  }
  if (settings.ompthreads)
    environment.push_back(std::string("OMP_NUM_THREADS=") + settings.ompthreads);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  Child child;
  child.pid = ::fork();
  if (child.pid != 0) return child;
  // In the child: only system calls from here on.
  if (!setlimit(RLIMIT_AS, settings.addressspace) || !setlimit(RLIMIT_STACK, settings.stack)) {
    ::_exit(120);
  }
  if (::chdir(where.c_str()) != 0) ::_exit(121);
  const int fdin = ::open(in.c_str(), O_RDONLY);
  const int fdout = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int fderr = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fdin < 0 || fdout < 0 || fderr < 0) ::_exit(122);
  ::dup2(fdin, STDIN_FILENO);
  ::dup2(fdout, STDOUT_FILENO);
  ::dup2(fderr, STDERR_FILENO);
  ::close(fdin);
  ::close(fdout);
  ::close(fderr);
  if (settings.withoutoutput) {
    ::close(STDOUT_FILENO);
    ::close(STDERR_FILENO);
  }
  if (settings.console >= 0) ::dup2(settings.console, STDOUT_FILENO);
  if (settings.unreadconsole) {
    int ends[2];
    if (::pipe(ends) != 0) ::_exit(125);
    ::close(ends[0]);
    ::dup2(ends[1], STDOUT_FILENO);
    ::close(ends[1]);
    ::signal(SIGPIPE, SIG_DFL);  // as a shell starts a pipeline
  }
  const uid_t user = settings.user;
  if (user != ::geteuid() &&
      (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)) {
    ::_exit(124);
  }
  ::execle(VORTLIN_BINARY, VORTLIN_BINARY, static_cast<char*>(nullptr), envp.data());
  ::_exit(123);
}

int waitfor(const Child& child) {
  int raw = 0;
  while (::waitpid(child.pid, &raw, 0) < 0 && errno == EINTR) {
  }
  return raw;
}

// A scratch folder for the run and one beside it for its console files.
struct ManualRun {
  ScratchDir dir;
  ScratchDir io;
  explicit ManualRun(const std::string& stdinbytes) { io.write("stdin", stdinbytes); }
  std::string errors() const { return vortlintest::readfile(io.path() / "stderr"); }
  std::string console() const { return vortlintest::readfile(io.path() / "stdout"); }
  std::string report() const { return vortlintest::readfile(dir.path() / "vortlin.out"); }
};

// One station and 32766 terms: the bordered system of order 32767 takes
// 4 294 705 156 bytes, just inside the 32-bit rule, which a process limited
// to 1 GiB of address space cannot have.
TEST(HostileDeck, MemoryThatCannotBeHadEndsWithStatusOne) {
#ifdef VORTLIN_UNDER_ASAN
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
#endif
  ManualRun run("h.ccl\n");
  run.dir.write("h.ccl", "TERMS 32766\nLOADING\n0.0 1.0\n");
  const int raw = waitfor(startvortlin(run.dir.path(), run.io.path(), {.addressspace = gib}));
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_NE(run.errors().find("Allocation would exceed memory limit\n\nError termination. "
                              "Backtrace:\n"),
            std::string::npos)
      << run.errors();
  EXPECT_EQ(maskreport(run.report()),
            summary("h.ccl", "", unitwing, "   1      0.00000      1.00000      0.00000\r\n"));
  EXPECT_EQ(run.console().find("Condition number="), std::string::npos);
}

// 128 stations and 512 terms: a system of order 640, large enough for the
// fit to share its work among threads. With a stack limit of 1 GiB
// every helper thread asks for a 1 GiB stack, which 512 MiB of address space
// cannot give, while the run itself needs far less. The run must not depend
// on whether helpers can be had: same console, same report.
TEST(HostileDeck, HelperThreadsThatCannotBeHadChangeNothing) {
#ifdef VORTLIN_UNDER_ASAN
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
#endif
  std::string deck = "TERMS 512\nLOADING\n";
  for (int k = 0; k < 128; ++k) deck += std::to_string(k / 300.0) + " 1.0\n";
  ManualRun free("h.ccl\n"), limited("h.ccl\n");
  free.dir.write("h.ccl", deck);
  limited.dir.write("h.ccl", deck);
  const int freeraw = waitfor(startvortlin(free.dir.path(), free.io.path(), {.ompthreads = "4"}));
  const int limitedraw =
      waitfor(startvortlin(limited.dir.path(), limited.io.path(),
                           {.addressspace = gib / 2, .stack = gib, .ompthreads = "4"}));
  ASSERT_TRUE(WIFEXITED(freeraw));
  ASSERT_EQ(WEXITSTATUS(freeraw), 0) << free.errors();
  ASSERT_TRUE(WIFEXITED(limitedraw));
  EXPECT_EQ(WEXITSTATUS(limitedraw), 0) << limited.errors();
  EXPECT_EQ(vortlintest::maskconsole(limited.console()), vortlintest::maskconsole(free.console()));
  EXPECT_TRUE(maskreport(limited.report()) == maskreport(free.report())) << "the reports differ";
  EXPECT_EQ(limited.errors(), free.errors());
}

// The console is a pipe of one page that the test fills so far that the
// first condition record cannot be written: the run waits there, after its
// main fit, while the test takes away all but 4 MB of the address space it
// has. The repeated fit's matrix (order 2100, 17.6 MB) can then not be had:
// the run ends after the CL/CD record with the out-of-memory ending, as it
// ends whenever the one-call drag function's arrays cannot be had (one
// thread, so that no earlier program made the fits side by side before the
// first record).
TEST(HostileDeck, ASecondFitWithoutMemoryEndsAfterTheFirstFitsRecords) {
#ifdef VORTLIN_UNDER_ASAN
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
#endif
  std::string deck = "LOADING\n";
  for (int k = 0; k < 700; ++k)
    deck += std::to_string(0.45 * std::cos((k + 0.5) * 1.5707963 / 700)) + " 1.0\n";
  // The console bytes before the first condition record, from a run to its end.
  const RunResult whole = rundeck(deck);
  ASSERT_EQ(whole.status, 0) << whole.errors;
  const std::size_t before = whole.console.find(" Condition number=");
  ASSERT_NE(before, std::string::npos);

  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ASSERT_EQ(::fcntl(ends[1], F_SETPIPE_SZ, 4096), 4096);
  const std::string filler(4096 - before - 1, 'x');
  ASSERT_EQ(::write(ends[1], filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
  ManualRun run("h.ccl\n");
  run.dir.write("h.ccl", deck);
  const Child child =
      startvortlin(run.dir.path(), run.io.path(), {.ompthreads = "1", .console = ends[1]});
  ::close(ends[1]);

  // Wait until the run is held in the write of the condition record.
  const std::string proc = "/proc/" + std::to_string(child.pid);
  bool held = false;
  for (int attempt = 0; attempt < 6000 && !held; ++attempt) {
    int waiting = 0;
    held = ::ioctl(ends[0], FIONREAD, &waiting) == 0 &&
           static_cast<std::size_t>(waiting) == filler.size() + before &&
           vortlintest::readfile(proc + "/syscall").starts_with("1 0x1 ");
    if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::uint64_t pages = 0;
  std::istringstream(vortlintest::readfile(proc + "/statm")) >> pages;
  const rlim_t room = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t{4} << 20);
  const struct rlimit bound { room, room };
  const bool limited = held && ::prlimit(child.pid, RLIMIT_AS, &bound, nullptr) == 0;

  std::string console;
  char buffer[4096];
  for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
    if (got > 0) console.append(buffer, static_cast<std::size_t>(got));
    if (got < 0 && errno != EINTR) break;
  }
  ::close(ends[0]);
  const int raw = waitfor(child);
  ASSERT_TRUE(held) << "the run never waited in its first condition record";
  ASSERT_TRUE(limited);
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1) << run.errors();
  EXPECT_NE(run.errors().find("Allocation would exceed memory limit\n"), std::string::npos)
      << run.errors();
  // The console ends with the main fit's condition record.
  const std::string ownconsole = console.substr(filler.size());
  const auto lines = crlflines(ownconsole);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().starts_with(" Condition number= ")) << ownconsole;
  EXPECT_EQ(ownconsole.find(" Condition number="), ownconsole.rfind(" Condition number="));
  // The report holds the coefficient table and the CL/CD record, and stops there.
  const std::string report = run.report();
  EXPECT_EQ(recordstarting(report, "  CL="), recordstarting(whole.report, "  CL="));
  EXPECT_TRUE(report.ends_with(recordstarting(whole.report, "  CL=") + "\r\n"));
  EXPECT_EQ(recordstarting(report, "CD from"), "");
}

// Started without standard output and error, the program would open the
// deck and the report on their numbers; the note on the flags raised by
// the zero area would then be written into the report.
TEST(HostileDeck, ClosedStandardStreamsLeaveTheReportAlone) {
  const std::string deck = "SREF 0\nLOADING\n0.0 1.0\n";
  const auto reference = rundeck(deck);
  ASSERT_NE(reference.errors.find("IEEE_DIVIDE_BY_ZERO"), std::string::npos);
  ManualRun run("h.ccl\n");
  run.dir.write("h.ccl", deck);
  const int raw = waitfor(startvortlin(run.dir.path(), run.io.path(), {.withoutoutput = true}));
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0);
  EXPECT_EQ(maskreport(run.report()), maskreport(reference.report));
  EXPECT_EQ(run.report().find("Note:"), std::string::npos);
}

// "vortlin | head -1": the console's reader is gone before the run is over.
// The console records are lost, the report is not.
TEST(HostileDeck, AConsoleNobodyReadsLeavesTheReportComplete) {
  const std::string deck = "SPAN 2\n" + twopoints;
  const auto reference = rundeck(deck);
  ManualRun run("h.ccl\n");
  run.dir.write("h.ccl", deck);
  const int raw = waitfor(startvortlin(run.dir.path(), run.io.path(), {.unreadconsole = true}));
  ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << WTERMSIG(raw);
  EXPECT_EQ(WEXITSTATUS(raw), 0);
  EXPECT_EQ(maskreport(run.report()), maskreport(reference.report));
  EXPECT_EQ(run.errors(), reference.errors);
}

// Waits until the report holds the given number of records, or gives up.
bool reportreaches(const fs::path& report, std::size_t records) {
  for (int attempt = 0; attempt < 3000; ++attempt) {
    if (crlflines(vortlintest::readfile(report)).size() >= records &&
        vortlintest::readfile(report).ends_with("\r\n")) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

struct SignalCase {
  const char* name;
  int number;
  const char* report;  // the first line of the report on standard error
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class FatalSignal : public testing::TestWithParam<SignalCase> {};

// The deck is a FIFO held open by the test, so the program waits in the
// deck's first read with the report header written. The signal ends it
// there: the report is on standard error and the header is complete.
TEST_P(FatalSignal, IsReportedAndLeavesTheReportComplete) {
  const SignalCase& c = GetParam();
  ManualRun run("h.fifo\n");
  const fs::path fifo = run.dir.path() / "h.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Read and write: opening does not wait for a reader, and the FIFO never
  // reaches its end while the test holds it.
  const int hold = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(hold, 0);
  const Child child = startvortlin(run.dir.path(), run.io.path());
  ASSERT_GT(child.pid, 0);
  const bool waiting = reportreaches(run.dir.path() / "vortlin.out", 5);
  ::kill(child.pid, c.number);
  const int raw = waitfor(child);
  ::close(hold);
  ASSERT_TRUE(waiting) << "the program never wrote its report header";

  ASSERT_TRUE(WIFSIGNALED(raw)) << "status " << raw;
  EXPECT_EQ(WTERMSIG(raw), c.number);
  const std::string errors = run.errors();
  EXPECT_NE(errors.find(std::string(c.report) + "\n\nBacktrace for this error:\n"),
            std::string::npos)
      << errors;
  EXPECT_EQ(maskreport(run.report()), header("h.fifo"));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, FatalSignal,
    testing::Values(
        SignalCase{"SIGSEGV", SIGSEGV,
                   "Program received signal SIGSEGV: Segmentation fault - invalid memory "
                   "reference."},
        SignalCase{"SIGABRT", SIGABRT, "Program received signal SIGABRT: Process abort signal."},
        SignalCase{"SIGILL", SIGILL, "Program received signal SIGILL: Illegal instruction."},
        SignalCase{"SIGFPE", SIGFPE,
                   "Program received signal SIGFPE: Floating-point exception - erroneous "
                   "arithmetic operation."},
        SignalCase{"SIGBUS", SIGBUS,
                   "Program received signal SIGBUS: Access to an undefined portion of a memory "
                   "object."}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Deck names that are no readable file, and decks cut short. ---

TEST(HostileDeck, ADirectoryNamedAsTheDeckIsPassedByForTheDeckWithCcl) {
  ScratchDir dir;
  fs::create_directory(dir.path() / "wing");
  dir.write("wing.ccl", "SPAN 2\n" + twopoints);
  const auto run = vortlintest::runvortlin(dir.path(), "wing\n");
  const auto lines = consolelines(run);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[5], " Reading from wing.ccl");
  expectnormalconsole(run);
  EXPECT_EQ(run.status, 0);
}

// No file name holds a NUL: a typed name with one names no file, although
// the part before it does.
TEST(HostileDeck, ADeckNameWithANulOpensNothing) {
  using namespace std::string_literals;
  ScratchDir dir;
  dir.write("h.ccl", twopoints);
  const auto run = vortlintest::runvortlin(dir.path(), "h.ccl\0junk\nh\n"s);
  const auto lines = consolelines(run);
  ASSERT_GE(lines.size(), 8u);
  const std::vector<std::string> dialogue(lines.begin() + 4, lines.begin() + 8);
  const std::vector<std::string> expected{prompt, " Unable to open this file. Try again.", prompt,
                                          " Reading from h.ccl"};
  EXPECT_EQ(dialogue, expected);
  EXPECT_EQ(summarypart(run), summary("h.ccl", "", unitwing, tworows));
  EXPECT_EQ(run.status, 0);
}

TEST(HostileDeck, OnlyADirectoryAndThenTheEndOfInputEndsWithStatusTwo) {
  ScratchDir dir;
  fs::create_directory(dir.path() / "wing.ccl");
  const auto run = vortlintest::runvortlin(dir.path(), "wing.ccl\n");
  const auto lines = consolelines(run);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], prompt);
  EXPECT_EQ(lines[lines.size() - 2], " Unable to open this file. Try again.");
  EXPECT_EQ(lines.back(), prompt);
  EXPECT_FALSE(run.reportexists);
  EXPECT_EQ(run.status, 2);
}

// Permissions do not bind the superuser: then the program runs as nobody.
TEST(HostileDeck, AnUnreadableFileIsPassedByForTheDeckWithCcl) {
  ManualRun run("wing\n");
  run.dir.write("wing", "SPAN 9\n");
  fs::permissions(run.dir.path() / "wing", fs::perms::none);
  run.dir.write("wing.ccl", twopoints);
  fs::permissions(run.dir.path(), fs::perms::all);  // nobody writes the report here
  const uid_t user = ::geteuid() == 0 ? nobody : ::geteuid();
  const int raw = waitfor(startvortlin(run.dir.path(), run.io.path(), {.user = user}));
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0);
  const auto lines = crlflines(run.console());
  ASSERT_GE(lines.size(), 6u) << run.console() << run.errors();
  EXPECT_EQ(lines[5], " Reading from wing.ccl");
  EXPECT_EQ(lines.back(), goodbye);
  EXPECT_EQ(summarypart(run.report()), summary("wing.ccl", "", unitwing, tworows));
}

struct CutCase {
  const char* name;
  const char* deck;
  const char* rows;
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class CutShort : public testing::TestWithParam<CutCase> {};

TEST_P(CutShort, TheLastLineIsReadWithoutALineEnd) {
  const auto run = rundeck(GetParam().deck);
  EXPECT_EQ(summarypart(run), summary("h.ccl", "", spantwo, GetParam().rows));
  expectnormalconsole(run);
  EXPECT_EQ(run.status, 0);
  expectcompleterecords(run);
}

INSTANTIATE_TEST_SUITE_P(
    Decks, CutShort,
    testing::Values(CutCase{"AfterAWholePoint", "SPAN 2\nLOADING\n0.0 1.0\n0.5 0.5",
                            "   1      0.00000      1.00000      0.00000\r\n"
                            "   2      0.50000      0.50000      0.25000\r\n"},
                    CutCase{"InsideANumber", "SPAN 2\nLOADING\n0.0 1.0\n0.5 0.",
                            "   1      0.00000      1.00000      0.00000\r\n"
                            "   2      0.50000      0.00000      0.25000\r\n"},
                    CutCase{"AfterOneWordOfAPoint", "SPAN 2\nLOADING\n0.0 1.0\n0.5",
                            "   1      0.00000      1.00000      0.00000\r\n"},
                    CutCase{"AfterALoneCarriageReturn", "SPAN 2\rLOADING\r0.0 1.0\r",
                            "   1      0.00000      1.00000      0.00000\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A deck cut before its LOADING line keeps the commands read so far.
TEST(HostileDeck, ADeckCutInsideACommandLineStillObeysIt) {
  const auto run = rundeck("SPAN 2\nTERMS 3");
  EXPECT_EQ(summarypart(run), summary("h.ccl", "", spantwo, ""));
  const auto rows = coefficientrows(run);
  ASSERT_EQ(rows.size(), 3u) << "three terms, no stations";
  EXPECT_EQ(rows[0], "   1   0.0000000");
  EXPECT_EQ(recordstarting(run.report, "  CL="), "  CL=  0.00000   CD=  0.00000");
  expectnormalconsole(run);
  EXPECT_EQ(run.status, 0);
}

// --- Every way out leaves the report complete. ---

TEST(RunEnd, TheNormalStopLeavesTheLastRecordComplete) {
  const auto run = rundeck("SPAN 2\n" + twopoints);
  const auto lines = crlflines(run.report);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().starts_with("CD from the simple function=")) << lines.back();
  EXPECT_EQ(lines.back().size(), 28u + 9u);
  expectnormalconsole(run);
  expectcompleterecords(run);
  EXPECT_EQ(run.status, 0);
}

}  // namespace
