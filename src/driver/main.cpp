// The program entry: fix the run-time settings, make the run, end the
// process as the run ended. Command-line arguments are not used.
#include "driver/mainsequence.hpp"
#include "driver/runend.hpp"

int main(int argc, char** argv) {
  static_cast<void>(argc);
  static_cast<void>(argv);
  runend::fixruntimesettings();
  records::Units units;  // never destroyed: the process ends inside endrun
  runend::endrun(vortlinrun::mainsequence(units));
}
