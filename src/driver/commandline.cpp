/*
 * Turns the program's arguments into a request that main acts on, and supplies the help and
 * version texts. The arguments are gone through twice: first for help alone, then from left to
 * right, stopping at the first version request or error. A deck name is only stored here, not
 * opened.
 */
#include "driver/commandline.hpp"

#include <algorithm>

#include "report/programprocedures.hpp"

namespace commandline {

namespace {

// A lone "-" is an operand, as elsewhere on the command line.
bool isoption(std::string_view arg) { return arg.size() > 1 && arg.front() == '-'; }

bool ishelp(std::string_view arg) { return arg == "--help" || arg == "-h"; }

}  // namespace

Request parsearguments(std::span<const std::string_view> args) {
  Request request;
  // Without "--" this is the end of the list, and all of it is searched. So "--bad --help" shows
  // the help, while "-- --help" names a deck.
  const auto optionsend = std::find(args.begin(), args.end(), "--");
  if (std::any_of(args.begin(), optionsend, ishelp)) {
    request.action = Action::help;
    return request;
  }
  bool optionsended = false;
  for (const std::string_view arg : args) {
    // Only the first "--" is dropped; a second one is taken as the deck's name.
    if (!optionsended && arg == "--") {
      optionsended = true;
    } else if (!optionsended && arg == "--version") {
      // Here position decides: "--version --bad" shows the version, "--bad --version" is an error.
      request.action = Action::version;
      return request;
    } else if (!optionsended && isoption(arg)) {
      request.action = Action::usageerror;
      request.error = "unknown option " + std::string(arg);
      return request;
    } else if (request.deckname) {
      request.action = Action::usageerror;
      request.error = "only one deck at a time";
      return request;
    } else {
      request.deckname = std::string(arg);
    }
  }
  // With no deck given, the action is still run and deckname holds no value.
  return request;
}

std::string usage() {
  return "usage: vortlin [DECK]\n"
         "       vortlin --help | --version\n"
         "\n"
         "Computes a wing's lift coefficient CL and induced-drag coefficient CD\n"
         "from the spanwise loading in an input deck, and writes the report\n"
         "vortlin.out in the current directory.\n"
         "\n"
         "Without DECK, vortlin asks for the deck's name on standard input. DECK\n"
         "answers that question as if typed: it is tried as given, then with\n"
         "\".ccl\" appended; when neither opens, the run ends with status 2\n"
         "instead of asking again.\n"
         "\n"
         "  --help     show this text\n"
         "  --version  show the version line\n"
         "  --         end of the options: the next argument is the deck even\n"
         "             when it begins with '-'\n"
         "\n"
         "Exit status: 0 for a normal end, 2 for a run-time error or a bad\n"
         "command line, 1 when memory cannot be had.\n";
}

std::string versiontext() {
  return "vortlin " + std::string(programprocedures::versionline) + "\n";
}

}  // namespace commandline
