// The companion program's command line:
// vortlin-check DECK... [--json] [--csv FILE] [--svg FILE]
//               [--distributions FILE.csv] [--tolerance REL]
// vortlin-check -h | --help | --version.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check/comparison.hpp"

namespace vortlincheck {

struct Options {
  std::vector<std::string> decks;
  bool json = false;
  std::string svg;            // empty: no drawing
  std::string distributions;  // empty: no distributions file
  std::string csv;            // empty: no summary file
  double tolerance = defaulttolerance;
  bool help = false;
  bool version = false;
};

struct ParsedOptions {
  Options options;
  std::string error;  // empty when the command line is good
};

// The arguments after the program name, read as vortlin reads its own:
// -h or --help before "--" wins over everything else; --version ends the
// reading where it stands. Otherwise at least one deck is needed, and
// exactly one with --svg or --distributions. --svg, --distributions, --csv
// and --tolerance take the next argument, or the text after "="
// ("--svg=FILE"); a tolerance is a finite number not below zero. "--" ends
// the options.
ParsedOptions parsecommandline(std::span<const std::string_view> args);

// The usage text, ending in a newline.
std::string usage();

// How the companion programs tell an option from an operand (a lone "-" is
// an operand, as vortlin reads it) and the request for help.
bool isoption(std::string_view arg);
bool ishelp(std::string_view arg);

// The value of an option given as "--name VALUE" or "--name=VALUE": true
// when args[i] is that option, with value set (and i moved past it) or
// error saying what is missing. The companion programs read their options
// by it.
bool optionvalue(std::span<const std::string_view> args, std::size_t& i, std::string_view name,
                 std::string& value, std::string& error);

// The version line, ending in a newline.
std::string versiontext();

}  // namespace vortlincheck
