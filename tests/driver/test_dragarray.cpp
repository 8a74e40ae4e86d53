// A run whose drag array cannot be had: the array of the report's CD, asked
// for after the coefficient table, fails, and the run ends there with the
// out-of-memory ending, without the CL/CD record.
//
// This program's own operator new fails one request of a given size when
// told to, so it is a program of its own: no other test runs beside it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "inprocess.hpp"
#include "runvortlin.hpp"

namespace {

std::atomic<std::size_t> watchedsize{0};  // 0: no size watched
std::atomic<int> requests{0};             // of the watched size
std::atomic<int> failing{0};              // the request that fails, from 1; 0: none

void* obtain(std::size_t bytes) {
  if (bytes != 0 && bytes == watchedsize.load(std::memory_order_relaxed)) {
    if (++requests == failing.load(std::memory_order_relaxed)) throw std::bad_alloc();
  }
  if (void* p = std::malloc(bytes == 0 ? 1 : bytes)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t bytes) { return obtain(bytes); }
void* operator new[](std::size_t bytes) { return obtain(bytes); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Seven stations and 101 terms: the arrays of 101 floats are the
// coefficients, the early drag's harmonic numbers, the report's CD's, and
// the second fit's coefficients and harmonic numbers, in that order; no
// other request of a run has their size.
constexpr std::size_t termbytes = 101 * sizeof(float);

std::string deck() {
  std::string text = "SPAN 10\nTERMS 101\nLOADING\n";
  for (int i = 0; i < 7; ++i)
    text += std::to_string(0.6 * i) + " " + std::to_string(1.2 - 0.15 * i) + "\n";
  return text;
}

// A run on the deck, the given request of termbytes failing (0: none); the
// requests of that size it made.
vortlintest::InProcessRun runfailing(int request, int& made) {
  vortlintest::ScratchDir dir;
  dir.write("w.ccl", deck());
  requests = 0;
  failing = request;
  watchedsize = termbytes;
  vortlintest::InProcessRun run = vortlintest::runinprocess(dir, "w.ccl\n");
  watchedsize = 0;
  failing = 0;
  made = requests.load();
  return run;
}

TEST(DragArray, NotHadEndsTheRunAfterTheCoefficientTableWithoutTheLiftAndDragRecord) {
  int made = 0;
  const vortlintest::InProcessRun whole = runfailing(0, made);
  ASSERT_EQ(whole.outcome.status, 0);
  ASSERT_EQ(made, 5) << "the run's requests of the terms' size";
  const std::size_t liftanddrag = whole.report.find("\r\n  CL=");
  const std::size_t secondcondition = whole.console.rfind(" Condition number=");
  ASSERT_NE(liftanddrag, std::string::npos);
  ASSERT_NE(secondcondition, std::string::npos);

  const vortlintest::InProcessRun run = runfailing(3, made);
  EXPECT_EQ(made, 3) << "nothing asked for after the failed one";
  EXPECT_EQ(run.outcome.status, 1);
  EXPECT_EQ(run.outcome.message, "Allocation would exceed memory limit");
  // The report ends with the coefficient table, the console with the main
  // fit's condition record.
  EXPECT_EQ(vortlintest::maskreport(run.report),
            vortlintest::maskreport(whole.report.substr(0, liftanddrag + 2)));
  EXPECT_EQ(vortlintest::maskconsole(run.console),
            vortlintest::maskconsole(whole.console.substr(0, secondcondition)));
}

}  // namespace
