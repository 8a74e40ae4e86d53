/*
 * Runs the main sequence inside the test process, with the typed text as its input and its output
 * caught in a scratch file, and returns the outcome with the console and report texts.
 */
#include "inprocess.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "driver/mainsequence.hpp"
#include "runvortlin.hpp"

namespace vortlintest {

namespace {

namespace fs = std::filesystem;

int scratchfile(const fs::path& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

}  // namespace

InProcessRun runinprocess(const ScratchDir& dir, const std::string& typed) {
  // Beside the run's directory, not in it, so the run does not meet these files among its own.
  const fs::path io = dir.path().string() + ".io";
  fs::create_directories(io);
  const int in = scratchfile(io / "stdin");
  const int out = scratchfile(io / "stdout");
  EXPECT_EQ(::write(in, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  ::lseek(in, 0, SEEK_SET);
  const int directory = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  InProcessRun run;
  {
    // The inner block destroys the units while their descriptors are still open; the closing
    // follows.
    records::Units units(in, out, directory);
    run.outcome = vortlinrun::mainsequence(units);
  }
  ::close(directory);
  ::close(in);
  ::close(out);
  run.console = readfile(io / "stdout");
  run.report = readfile(dir.path() / "vortlin.out");
  fs::remove_all(io);
  return run;
}

}  // namespace vortlintest
