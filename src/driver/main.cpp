// The program entry: fix the run-time settings, then run the main sequence,
// which ends in the normal stop or an error termination. Command-line
// arguments are not used.
#include "driver/mainsequence.hpp"
#include "driver/runend.hpp"

int main(int argc, char** argv) {
  static_cast<void>(argc);
  static_cast<void>(argv);
  runend::fixruntimesettings();
  mainsequence();
}
