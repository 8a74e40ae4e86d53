// Internal: how many threads a piece of work takes, the one rule every
// module and the Python binding follow.
//
// A caller asks as a Threads: a positive count is the most threads the work
// may take, and 0 asks for the default count (OMP_NUM_THREADS, else the
// processors the process may run on), read once for the whole process. A
// count below zero is refused where a caller first hands it in (validthreads,
// with the one message). Each kind of work names, at its use, the least work
// that repays a thread of its own; threadsfor turns that and the request
// into the count the work starts its team with. The work gives the same bits
// on any count, so the rule decides only the time it takes.
#pragma once

#include <cstdint>

namespace base {

// A number of threads, asked for or started: one type for every module.
using Threads = std::int32_t;

// What a caller is told when it asks for fewer than zero threads.
inline constexpr const char* threadsrule = "threads must be 0 (the default count) or positive";

// Whether a count is one a caller may ask for: 0 (the default count) or more.
constexpr bool validthreads(std::int64_t threads) { return threads >= 0; }

// What a caller asks for to take the default count.
inline constexpr Threads defaultcount = 0;

// What each task asks for where a pool of workers, one a core, or of
// processes supplies the parallelism: one thread, so that the tasks' own
// helpers do not crowd the other workers' cores.
inline constexpr Threads pertask = 1;

// The threads work takes when nobody says how many: the first number of
// OMP_NUM_THREADS when it is a positive integer (the variable may hold a
// comma-separated list, one number a nesting level, as scripts set it for
// OpenMP programs), else one per processor the process may run on
// (processorcount). Read once, when first asked.
Threads defaultthreads();

// The processors the calling thread may run on: those of its affinity mask
// where the system keeps one, else the machine's; 0 when unknown.
unsigned int processorcount();

// The default count from the variable's text (nullptr when unset) and the
// number of processors (0 when unknown): at least one.
Threads threadsfrom(const char* ompnumthreads, unsigned int processors);

// The most threads a request allows: `most`, or the default count for 0
// (and for a count below zero, which no caller passes on).
Threads mostthreads(Threads most);

// The threads for `work` units of work at `perthread` units a thread or
// more (perthread > 0), up to mostthreads(most): at least one. Each use
// names its perthread.
Threads threadsfor(std::int64_t work, std::int64_t perthread, Threads most);

}  // namespace base
