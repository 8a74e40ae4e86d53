// The command line of vortlin: no argument for the dialogue as it always
// was, one deck name to answer its first question, or a help or version
// request.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace commandline {

enum class Action { run, help, version, usageerror };

struct Request {
  Action action = Action::run;
  std::optional<std::string> deckname;  // the deck given, for Action::run
  std::string error;                    // what is wrong, for Action::usageerror
};

// The arguments after the program name. "--help" (or "-h") anywhere before
// "--" asks for help; "--" ends the options, so a deck may begin with '-'.
Request parsearguments(std::span<const std::string_view> args);

std::string usage();
std::string versiontext();

}  // namespace commandline
