// The companion program's command line: vortlin-check DECK [--json] [--svg FILE].
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vortlincheck {

struct Options {
  std::string deck;
  bool json = false;
  std::string svg;  // empty: no drawing
  bool help = false;
};

struct ParsedOptions {
  Options options;
  std::string error;  // empty when the command line is good
};

// The arguments after the program name. --help wins over everything else;
// otherwise exactly one deck is needed, and --svg takes the next argument.
// "--svg=FILE" is the same as "--svg FILE"; "--" ends the options.
ParsedOptions parsecommandline(std::span<const std::string_view> args);

// The usage text, ending in a newline.
std::string usage();

}  // namespace vortlincheck
