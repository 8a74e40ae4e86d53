/*
 * Runs the vortlin binary through the shell and turns what it leaves behind into strings that
 * tests can compare. Both runvortlin forms meet in runwith, which puts the input in a file, builds
 * one command line, waits for it to end and reads back the console, the errors and the report. The
 * remaining functions work on those texts: crlflines cuts them into records, and the mask
 * functions replace what varies, so that a console can be held against normalconsole or stored
 * reference bytes.
 */
#include "runvortlin.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vortlintest {

namespace fs = std::filesystem;

// Binary mode keeps each CR LF as it was written. A file that cannot be opened gives an empty
// string, not an error.
std::string readfile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

// One shell word, whatever the argument holds.
std::string shellword(std::string_view text) {
  std::string word = "'";
  for (const char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the word is closed, a quote is added with
      // a backslash, and the word is opened again: it's becomes 'it'\''s'.
      word += "'\\''";
    } else {
      word += c;
    }
  }
  return word + "'";
}

RunResult runwith(const fs::path& dir, std::string_view input, std::string_view environment,
                  const std::vector<std::string>& arguments) {
  std::string words;
  for (const std::string& argument : arguments) words += " " + shellword(argument);
  // The redirected streams live beside dir, not in it, so the run finds no extra files there: for
  // /tmp/a they go to /tmp/a.io.
  const fs::path io = dir.parent_path() / (dir.filename().string() + ".io");
  fs::create_directories(io);
  {
    // The inner block closes the stream, which flushes the input to disk before the command reads
    // it.
    std::ofstream in(io / "stdin", std::ios::binary);
    in.write(input.data(), static_cast<std::streamsize>(input.size()));
  }
  const std::string command = "cd '" + dir.string() + "' && " + std::string(environment) +
                              " '" VORTLIN_BINARY "'" + words + " <'" + (io / "stdin").string() +
                              "' >'" + (io / "stdout").string() + "' 2>'" +
                              (io / "stderr").string() + "'";
  const int raw = std::system(command.c_str());
  RunResult run;
  // A run ended by a signal gets the number a shell would give it, for instance 128 + 11 = 139.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  run.console = readfile(io / "stdout");
  run.errors = readfile(io / "stderr");
  run.reportexists = fs::is_regular_file(dir / "vortlin.out");
  if (run.reportexists) run.report = readfile(dir / "vortlin.out");
  fs::remove_all(io);
  return run;
}

}  // namespace

RunResult runvortlin(const fs::path& dir, std::string_view input, std::string_view environment) {
  return runwith(dir, input, environment, {});
}

RunResult runvortlin(const fs::path& dir, const std::vector<std::string>& arguments,
                     std::string_view input) {
  return runwith(dir, input, {}, arguments);
}

std::vector<std::string> crlflines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Only the pair CR LF ends a line, and it is dropped: "a\r\n\r\nb" gives "a", "" and "b".
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));  // an unterminated tail
  return lines;
}

namespace {

std::string masked(const std::string& text, std::string_view prefix) {
  std::string result = text;
  const auto at = result.find(prefix);
  // The date text is 15 characters long, as in "07:05  4Jan2027". Without the prefix, or with
  // fewer characters after it, the text comes back unchanged.
  if (at != std::string::npos && at + prefix.size() + 15 <= result.size()) {
    result.replace(at + prefix.size(), 15, "<date>");
  }
  return result;
}

}  // namespace

std::string maskconsole(const std::string& console) {
  std::string result = masked(console, " It is now ");
  // The credit line is the fourth record.
  std::size_t start = 0;
  for (int line = 0; line < 3 && start != std::string::npos; ++line) {
    start = result.find("\r\n", start);
    if (start != std::string::npos) start += 2;
  }
  if (start == std::string::npos) return result;
  const auto end = result.find("\r\n", start);
  if (end == std::string::npos) return result;
  result.replace(start, end - start, "<credit>");
  return result;
}

std::string maskreport(const std::string& report) { return masked(report, "    Computed on "); }

std::string normalconsole(const std::string& deckname, const std::string& condition1,
                          const std::string& condition2) {
  return " It is now <date>\r\n"
         " vortlin - A program to compute lift and induced drag.\r\n"
         " Version 0.9 (28 January 2009)\r\n"
         "<credit>\r\n"
         " Enter the name of the input file:\r\n"
         " Reading from " +
         deckname +
         "\r\n"
         " Input data has been read.\r\n"
         " Condition number= " +
         condition1 +
         "\r\n"
         " Condition number= " +
         condition2 +
         "\r\n"
         " File vortlin.out added to your directory.\r\n"
         " VortlinDrag has terminated successfully.\r\n";
}

}  // namespace vortlintest
