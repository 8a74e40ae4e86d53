/*
 * Turns the program's arguments into an Options record or one error message, and holds the usage
 * and version texts. parsecommandline() first looks for a help option, then walks the arguments
 * once, stopping at the first error, and last checks what can be judged only when all are read:
 * the number of wing files and the clash over standard output. Angle texts pass through
 * readangles(), which hands those with a colon to readrange(), and both read their numbers with
 * readnumber(). Errors travel as strings, where empty means success.
 */
#include "wingtool/commandline.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "check/commandline.hpp"

namespace vortlinwingtool {

namespace {

// The whole text a finite number.
bool readnumber(std::string_view text, double& value) {
  // from_chars stops at the first character it cannot use, so "5deg" would read as 5 without the
  // test that end is the end of the text. It also accepts "inf" and "nan", which isfinite refuses.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size() && std::isfinite(value);
}

// FROM:TO:STEP, TO included where the steps reach it within a millionth of
// a step: 0:1:0.1 ends at 1 whatever the rounding of the tenths.
bool readrange(std::string_view text, std::vector<double>& angles, std::string& error) {
  // The caller has already found a colon, so first is a valid position. Exactly two colons are
  // required: "1:2" leaves second at npos, and "1:2:3:4" is caught by the search for a third.
  const std::size_t first = text.find(':');
  const std::size_t second = text.find(':', first + 1);
  double from = 0.0, to = 0.0, step = 0.0;
  if (second == std::string_view::npos || text.find(':', second + 1) != std::string_view::npos ||
      !readnumber(text.substr(0, first), from) ||
      !readnumber(text.substr(first + 1, second - first - 1), to) ||
      !readnumber(text.substr(second + 1), step)) {
    error = "--alpha needs a number of degrees or FROM:TO:STEP, not " + std::string(text);
    return false;
  }
  // A zero step makes this infinite or NaN, which the next test turns away before the value is
  // used. A step away from TO gives a negative quotient: 0:4:-1 gives -4 and is refused, while
  // 4:0:-2 gives 2 and is accepted. The small negative allowance matches the slack used for the
  // count.
  const double steps = (to - from) / step;
  if (step == 0.0 || !(steps > -1e-6)) {
    error = "--alpha " + std::string(text) + ": the step must lead from FROM to TO";
    return false;
  }
  // Tested on the double, before the conversion to an integer, since a huge or infinite quotient
  // would not fit in size_t. The negated comparison refuses NaN as well.
  if (!(steps < static_cast<double>(mostangles))) {
    error = "--alpha " + std::string(text) + " gives more than " + std::to_string(mostangles) +
            " angles";
    return false;
  }
  // In 0:0.3:0.1 the quotient comes out just below 3, and floor alone would drop the last angle;
  // the slack makes it 3, so four angles result. 0:1:0.3 gives 3.33 and hence 0, 0.3, 0.6 and 0.9.
  const auto count = static_cast<std::size_t>(std::floor(steps + 1e-6)) + 1;
  // Each angle is computed from FROM rather than by repeated addition, so rounding errors do not
  // build up along a long range.
  for (std::size_t k = 0; k < count; ++k) angles.push_back(from + static_cast<double>(k) * step);
  return true;
}


// "--deck needs a file name" for an option of a file without its value.
bool filevalue(std::span<const std::string_view> args, std::size_t& i, std::string_view name,
               std::string& value, std::string& error) {
  // False means that the argument is not this option and the caller should try the next one. True
  // means that it was recognised, even when its value is missing and error is set.
  if (!vortlincheck::optionvalue(args, i, name, value, error)) return false;
  if (!error.empty()) error = std::string(name) + " needs a file name";
  return true;
}

}  // namespace

std::vector<double> readangles(std::string_view text, std::string& error) {
  std::vector<double> angles;
  double angle = 0.0;
  if (text.find(':') != std::string_view::npos) {
    if (!readrange(text, angles, error)) angles.clear();
  } else if (readnumber(text, angle)) {
    angles.push_back(angle);
  } else {
    error = "--alpha needs a number of degrees or FROM:TO:STEP, not " + std::string(text);
  }
  return angles;
}

ParsedOptions parsecommandline(std::span<const std::string_view> args) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  // Help is searched for ahead of the main loop so that it wins even over a faulty option before
  // it. The search stops at "--", because what follows is a file name even if it looks like a help
  // option.
  const auto optionsend = std::find(args.begin(), args.end(), "--");
  if (std::any_of(args.begin(), optionsend, vortlincheck::ishelp)) {
    o.help = true;
    return parsed;
  }
  bool optionsended = false;
  std::vector<std::string> wings;
  std::string value;
  for (std::size_t i = 0; i < args.size() && parsed.error.empty(); ++i) {
    const std::string_view arg = args[i];
    if (!optionsended && arg == "--") {
      optionsended = true;
    } else if (!optionsended && arg == "--version") {
      o.version = true;
      return parsed;
    } else if (!optionsended && arg == "--json") {
      o.json = true;
    } else if (!optionsended && vortlincheck::optionvalue(args, i, "--alpha", value, parsed.error)) {
      if (!parsed.error.empty()) {
        parsed.error = "--alpha needs a number of degrees or FROM:TO:STEP";
        break;
      }
      // On an error the list comes back empty, so nothing is added to alphas. The limit is tested
      // again on the total because several --alpha options can each stay below it and exceed it
      // together.
      const std::vector<double> angles = readangles(value, parsed.error);
      o.alphas.insert(o.alphas.end(), angles.begin(), angles.end());
      if (parsed.error.empty() && o.alphas.size() > mostangles) {
        parsed.error = "more than " + std::to_string(mostangles) + " angles";
      }
    } else if (!optionsended && filevalue(args, i, "--deck", o.deck, parsed.error)) {
    } else if (!optionsended && filevalue(args, i, "--csv", o.csv, parsed.error)) {
    } else if (!optionsended && filevalue(args, i, "--svg", o.svg, parsed.error)) {
    } else if (!optionsended && vortlincheck::isoption(arg)) {
      // This test must follow those of the known options, or it would report them as unknown. The
      // empty branches above it are complete: filevalue() stores the value or the error while the
      // condition is evaluated.
      parsed.error = "unknown option " + std::string(arg);
    } else {
      wings.emplace_back(arg);
    }
  }
  if (!parsed.error.empty()) return parsed;
  if (wings.empty()) {
    parsed.error = "no wing file given";
  } else if (wings.size() > 1) {
    parsed.error = "one wing file at a time";
  } else {
    o.wing = wings.front();
  }
  // Known only once all arguments are read, since the two options may come in either order. --json
  // with --csv to a named file is allowed.
  if (parsed.error.empty() && o.json && o.csv == "-") {
    parsed.error = "--json and --csv - both want the standard output";
  }
  return parsed;
}

// main() prints this on standard output for help and on standard error after a bad command line.
// The exit statuses described here must agree with the constants in main.cpp.
std::string usage() {
  return "usage: vortlin-wing WING.toml [--alpha A | --alpha FROM:TO:STEP]...\n"
         "                    [--deck FILE] [--json] [--csv FILE] [--svg FILE]\n"
         "       vortlin-wing --help | --version\n"
         "\n"
         "Solves Prandtl's lifting-line equation for the straight wing of WING.toml\n"
         "and prints a table: the wing's CL alpha and zero-lift angle, and for\n"
         "each angle of attack its CL, CDi and span efficiency e. A WING.toml that\n"
         "does not open is tried with \".toml\" appended.\n"
         "\n"
         "  --alpha A   an angle of attack in degrees, or FROM:TO:STEP (TO\n"
         "              included); may be repeated; in place of the file's alpha\n"
         "  --deck FILE write a vortlin deck of the first angle's loading into\n"
         "              FILE, and tell vortlin's CL and CD of it and the check\n"
         "  --json      write the results as one JSON object instead of the table\n"
         "  --csv FILE  write one row per angle into FILE (CSV); FILE - writes them\n"
         "              on standard output in place of the table\n"
         "  --svg FILE  draw the planform, the first angle's loading with the\n"
         "              elliptic loading of the same lift, and the section cl,\n"
         "              into FILE (SVG)\n"
         "  -h, --help  show this text\n"
         "  --version   show the version line\n"
         "  --          end of the options: the next argument is the wing file\n"
         "              even when it begins with '-'\n"
         "\n"
         "Exit status: 0 when the wing was solved, 1 when the wing file cannot be\n"
         "read or describes no sound wing, no angle is given, the equation finds\n"
         "no solution or a file cannot be written, 2 on a bad command line (no\n"
         "wing file or more than one, an unknown option, an option without its\n"
         "value, an angle that is no number or a range that does not lead to its\n"
         "end, --json with --csv -).\n";
}

// The version macro has to expand to a string literal, because it is joined to its neighbours at
// compile time.
std::string versiontext() { return "vortlin-wing " VORTLIN_WING_VERSION "\n"; }

}  // namespace vortlinwingtool
