// The wing program's command line:
// vortlin-wing WING.toml [--alpha A | --alpha FROM:TO:STEP]... [--deck FILE]
//              [--json] [--csv FILE] [--svg FILE]
// vortlin-wing -h | --help | --version.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vortlinwingtool {

// The most angles one run takes, ranges included.
inline constexpr std::size_t mostangles = 100000;

struct Options {
  std::string wing;
  std::vector<double> alphas;  // degrees, in the order given; empty: the file's
  std::string deck;            // empty: no deck written
  bool json = false;
  std::string csv;  // empty: no CSV; "-": the CSV on standard output in place of the table
  std::string svg;  // empty: no drawing
  bool help = false;
  bool version = false;
};

struct ParsedOptions {
  Options options;
  std::string error;  // empty when the command line is good
};

// The arguments after the program name, read as vortlin-check reads its
// own: -h or --help before "--" wins over everything else; --version ends
// the reading where it stands. Otherwise exactly one wing file is needed.
// --alpha, --deck, --csv and --svg take the next argument, or the text
// after "=" ("--svg=FILE"). An angle is a finite number of degrees, or a
// range FROM:TO:STEP (TO included where the steps reach it within a
// millionth of a step; STEP not zero, towards TO). "--" ends the options.
ParsedOptions parsecommandline(std::span<const std::string_view> args);

// The angles of one --alpha value, or an empty list with error set.
std::vector<double> readangles(std::string_view text, std::string& error);

// The usage text, ending in a newline.
std::string usage();

// The version line, ending in a newline.
std::string versiontext();

}  // namespace vortlinwingtool
