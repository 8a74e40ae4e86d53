/*
 * Turns the program's arguments into options and deck names, or into one error message, and holds
 * the help and version texts. parsecommandline walks the arguments from left to right and tries
 * each known option in turn through optionvalue, which also moves the index past a value it has
 * taken. It stops at the first error, and options set before that point stay set, so error has to
 * be looked at before the options are used.
 */
#include "check/commandline.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vortlincheck {

// A single "-" and an empty argument are not options and so count as deck names.
bool isoption(std::string_view arg) { return arg.size() > 1 && arg.front() == '-'; }

bool ishelp(std::string_view arg) { return arg == "--help" || arg == "-h"; }

namespace {

// A relative tolerance: the whole text a finite number, not negative.
bool readtolerance(std::string_view text, double& tolerance) {
  // Read into a local first, so tolerance keeps its old value when the text is refused.
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that does not fit and still reports success, so the
  // end is compared too: "1e-4x" is refused.
  if (error != std::errc{} || end != text.data() + text.size()) return false;
  // from_chars also accepts "inf" and "nan", which this turns away.
  if (!std::isfinite(value) || value < 0.0) return false;
  tolerance = value;
  return true;
}


}  // namespace

// True means that the argument was this option, even when its value is missing; error then says
// so. False leaves i, value and error untouched, so the caller can try the next name.
bool optionvalue(std::span<const std::string_view> args, std::size_t& i, std::string_view name,
                 std::string& value, std::string& error) {
  const std::string_view arg = args[i];
  if (arg == name) {
    if (i + 1 == args.size()) {
      error = std::string(name) + " needs a value";
    } else {
      // The next argument is taken whatever it looks like: "--svg --json" names a file "--json".
      // The index belongs to the caller's loop, so the value is not read again as a deck.
      value = args[++i];
    }
    return true;
  }
  // The length test protects the index after it, and the '=' keeps a longer name apart:
  // "--csvfile=x" is not "--csv".
  if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
    value = arg.substr(name.size() + 1);
    if (value.empty()) error = std::string(name) + " needs a value";
    return true;
  }
  return false;
}

ParsedOptions parsecommandline(std::span<const std::string_view> args) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  // Help is looked for before anything is parsed, so it wins over errors elsewhere on the line.
  // Only arguments before "--" count; after it "-h" is a deck name.
  const auto optionsend = std::find(args.begin(), args.end(), "--");
  if (std::any_of(args.begin(), optionsend, ishelp)) {
    o.help = true;
    return parsed;
  }
  bool optionsended = false;
  std::string value;
  // An option given twice is no error: the later value replaces the earlier one.
  for (std::size_t i = 0; i < args.size() && parsed.error.empty(); ++i) {
    const std::string_view arg = args[i];
    // Only the first "--" ends the options; a second one is taken as a deck name.
    if (!optionsended && arg == "--") {
      optionsended = true;
    } else if (!optionsended && arg == "--version") {
      // Returns at once, so no deck is needed and later arguments are not looked at. An error
      // before this point has already ended the loop.
      o.version = true;
      return parsed;
    } else if (!optionsended && arg == "--json") {
      o.json = true;
    } else if (!optionsended && optionvalue(args, i, "--svg", o.svg, parsed.error)) {
      if (!parsed.error.empty()) parsed.error = "--svg needs a file name";
    } else if (!optionsended &&
               optionvalue(args, i, "--distributions", o.distributions, parsed.error)) {
      if (!parsed.error.empty()) parsed.error = "--distributions needs a file name";
    } else if (!optionsended && optionvalue(args, i, "--csv", o.csv, parsed.error)) {
      if (!parsed.error.empty()) parsed.error = "--csv needs a file name";
    } else if (!optionsended && optionvalue(args, i, "--tolerance", value, parsed.error)) {
      // With no value given, the message from optionvalue stands; this one is for a value that is
      // there but cannot be used.
      if (parsed.error.empty() && !readtolerance(value, o.tolerance)) {
        parsed.error = "--tolerance needs a number not below zero, not " + value;
      }
    } else if (!optionsended && isoption(arg)) {
      // Must come after the known options, which begin with '-' as well.
      parsed.error = "unknown option " + std::string(arg);
    } else {
      o.decks.emplace_back(arg);
    }
  }
  // An error from the loop is returned first, so that "no deck given" does not replace it.
  if (!parsed.error.empty()) return parsed;
  if (o.decks.empty()) {
    parsed.error = "no deck given";
  } else if (o.decks.size() > 1 && (!o.svg.empty() || !o.distributions.empty())) {
    // Each of the two names a single file for a single deck, while --csv collects a row from each
    // deck and is allowed with several.
    parsed.error = "--svg and --distributions take one deck at a time";
  }
  return parsed;
}

// Fixed text: the option names, the default tolerance and the exit codes quoted here do not follow
// the code and have to be changed along with it.
std::string usage() {
  return "usage: vortlin-check DECK... [--json] [--csv FILE] [--svg FILE]\n"
         "                     [--distributions FILE.csv] [--tolerance REL]\n"
         "       vortlin-check --help | --version\n"
         "\n"
         "Reads each vortlin input deck, fits its loading as vortlin does (single\n"
         "precision) and again in double precision, and tells whether the\n"
         "report's CL and CD can be trusted: a table for each deck. A DECK that\n"
         "does not open is tried with \".ccl\" appended, as vortlin tries it.\n"
         "\n"
         "  --json      write the results as one JSON object instead of the table;\n"
         "              with several decks one object a line (JSON Lines)\n"
         "  --csv FILE  write one summary row per deck into FILE (CSV)\n"
         "  --svg FILE  draw the loading, the fitted series and the elliptic\n"
         "              loading of the same lift, and under it the induced angle\n"
         "              of both fits, into FILE (SVG)\n"
         "  --distributions FILE.csv\n"
         "              write the loading, induced angle and local induced drag of\n"
         "              both fits along the span into FILE.csv\n"
         "  --tolerance REL\n"
         "              trust a CL or CD that differs from the double-precision\n"
         "              value by at most REL relative (default 1e-4), even when\n"
         "              its fifth decimal differs\n"
         "  -h, --help  show this text\n"
         "  --version   show the version line\n"
         "  --          end of the options: the next arguments are decks even\n"
         "              when they begin with '-'\n"
         "\n"
         "Exit status: 0 when every deck was checked (whatever the verdicts),\n"
         "1 when a deck cannot be read (the others are still checked) or a file\n"
         "cannot be written, 2 on a bad command line (no deck, an unknown option,\n"
         "an option without its value, a tolerance that is no number or below\n"
         "zero, --svg or --distributions with several decks).\n";
}

// The macro must expand to a string literal, since it is joined to its neighbours at compile time.
std::string versiontext() { return "vortlin-check " VORTLIN_CHECK_VERSION "\n"; }

}  // namespace vortlincheck
