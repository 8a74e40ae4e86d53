#include "check/commandline.hpp"

#include <algorithm>

namespace vortlincheck {

namespace {

bool isoption(std::string_view arg) { return arg.size() > 1 && arg.front() == '-'; }

}  // namespace

ParsedOptions parsecommandline(std::span<const std::string_view> args) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  if (std::find(args.begin(), args.end(), "--help") != args.end()) {
    o.help = true;
    return parsed;
  }
  bool optionsended = false;
  bool havedeck = false;
  for (std::size_t i = 0; i < args.size() && parsed.error.empty(); ++i) {
    const std::string_view arg = args[i];
    if (!optionsended && arg == "--") {
      optionsended = true;
    } else if (!optionsended && arg == "--json") {
      o.json = true;
    } else if (!optionsended && arg == "--svg") {
      if (i + 1 == args.size()) {
        parsed.error = "--svg needs a file name";
      } else {
        o.svg = args[++i];
      }
    } else if (!optionsended && arg.starts_with("--svg=")) {
      o.svg = arg.substr(6);
      if (o.svg.empty()) parsed.error = "--svg needs a file name";
    } else if (!optionsended && isoption(arg)) {
      parsed.error = "unknown option " + std::string(arg);
    } else if (havedeck) {
      parsed.error = "only one deck at a time";
    } else {
      o.deck = arg;
      havedeck = true;
    }
  }
  if (parsed.error.empty() && !havedeck) parsed.error = "no deck given";
  return parsed;
}

std::string usage() {
  return "usage: vortlin-check DECK [--json] [--svg FILE]\n"
         "\n"
         "Reads a vortlin input deck, fits its loading as vortlin does (single\n"
         "precision) and again in double precision, and tells whether the\n"
         "report's CL and CD can be trusted.\n"
         "\n"
         "  --json      write the results as one JSON object instead of the table\n"
         "  --svg FILE  draw the loading, the fitted series and the elliptic\n"
         "              loading of the same lift into FILE (SVG)\n"
         "  --help      show this text\n"
         "\n"
         "Exit status: 0 when the deck was checked (whatever the verdict),\n"
         "1 when the deck cannot be read or checked, 2 on a bad command line.\n";
}

}  // namespace vortlincheck
