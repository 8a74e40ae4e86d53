// The program entry: read the command line, fix the run-time settings, make
// the run, end the process as the run ended. Without arguments the run is
// the console dialogue alone.
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "driver/commandline.hpp"
#include "driver/mainsequence.hpp"
#include "driver/runend.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const commandline::Request request = commandline::parsearguments(args);
  switch (request.action) {
    case commandline::Action::help:
      std::fputs(commandline::usage().c_str(), stdout);
      return 0;
    case commandline::Action::version:
      std::fputs(commandline::versiontext().c_str(), stdout);
      return 0;
    case commandline::Action::usageerror:
      std::fputs(("vortlin: " + request.error + "\n\n" + commandline::usage()).c_str(), stderr);
      return 2;
    case commandline::Action::run:
      break;
  }
  runend::fixruntimesettings();
  std::optional<std::string_view> givenname;
  if (request.deckname) givenname = *request.deckname;
  records::Units units;  // never destroyed: the process ends inside endrun
  runend::endrun(vortlinrun::mainsequence(units, givenname));
}
