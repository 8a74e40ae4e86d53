// Runs the real vortlin binary in a scratch directory, as a user would: the
// dialogue on standard input, the console and the report collected as bytes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "scratchdir.hpp"

namespace vortlintest {

struct RunResult {
  std::string console;  // standard output
  std::string errors;   // standard error
  std::string report;   // vortlin.out, empty when it was not written
  bool reportexists = false;
  int status = -1;
};

std::string readfile(const std::filesystem::path& file);

// Runs vortlin in dir with the given standard input; environment, when not
// empty, is the shell's text before the program's name: settings for the run
// (for instance "OMP_NUM_THREADS=1") or a command that runs it.
RunResult runvortlin(const std::filesystem::path& dir, std::string_view input,
                     std::string_view environment = {});

// The same with command-line arguments.
RunResult runvortlin(const std::filesystem::path& dir, const std::vector<std::string>& arguments,
                     std::string_view input);

// Masks what differs from run to run or is the program's own wording: the
// date-and-time text of the greeting and the report header, and the author
// credit line.
std::string maskconsole(const std::string& console);
std::string maskreport(const std::string& report);

// The lines of a text that ends each line in CR LF.
std::vector<std::string> crlflines(const std::string& text);

// The standard console transcript of a normal run on the named deck with the
// two condition records.
std::string normalconsole(const std::string& deckname, const std::string& condition1,
                          const std::string& condition2);

}  // namespace vortlintest
