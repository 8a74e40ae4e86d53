// Runs one of the programs as a user's shell would, with no standard input,
// and gives back its exit status, standard output and standard error.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace vortlintest {

struct ProgramRun {
  int status = -1;  // -1: the program did not exit by itself
  std::string out;
  std::string err;
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string shellquoted(const std::string& text) { return "'" + text + "'"; }

// command is a shell command line; its output and errors go through the
// files "out" and "err" of dir (a folder's path ending in '/').
inline ProgramRun runcommand(const std::string& command, const std::string& dir) {
  const std::string line = command + " </dev/null >" + shellquoted(dir + "out") + " 2>" +
                           shellquoted(dir + "err");
  const int raw = std::system(line.c_str());
  ProgramRun r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(dir + "out");
  r.err = slurp(dir + "err");
  return r;
}

}  // namespace vortlintest
