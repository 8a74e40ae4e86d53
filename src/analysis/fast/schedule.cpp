// The fast elimination: the schedule of panels and trailing updates over the
// threads, and its entry, eliminatefast.
//
// Relies on: every element receiving its updates in increasing step order
// whatever thread makes them (a pass takes the panels one after another),
// and the floating-point flags of the helper threads being raised in the
// caller at the end (base/floatingflags.hpp).
#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <vector>

#include "analysis/fast/lufast.hpp"
#include "analysis/fast/nanguard.hpp"
#include "analysis/fast/panel.hpp"
#include "analysis/fast/trailingupdate.hpp"
#include "analysis/helperthreads.hpp"
#include "analysis/lu.hpp"
#include "base/floatingflags.hpp"
#include "base/platform.hpp"

#if VORTLIN_X86
#include <immintrin.h>
#else
#include <thread>
#endif

namespace vortlindrag::detail {

namespace {

// A short wait in a loop that looks at a word another thread writes.
inline void pause() {
#if VORTLIN_X86
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

// Keep a few passes of columns for each thread.
std::int32_t threadcount(std::int32_t n, std::int32_t threads) {
  return std::min(threads, std::max(1, n / (4 * columnsperpass)));
}

std::int32_t panelwidth(std::int32_t first, std::int32_t n) {
  return std::min(panelsteps, n - 1 - first);
}

// --- Scheduling ----------------------------------------------------------------------
//
// The columns are cut into fixed passes of 8 columns. A thread claims a pass
// and takes it through every panel that is factorised and that it has not yet
// had, one after another while its columns are in the cache; passes are
// looked at in column order, so those holding the next panel's own columns
// come first. When those have a panel, the thread that finishes the last of
// them (on many threads, the first of them: see Schedule) factorises the
// next panel at once, after letting its pass go, while the others go on. Nothing
// waits for a whole panel to end, so a thread that is held up (by the
// operating system, say) delays only its own pass. Panels live in a ring of
// buffers; a panel is factorised into a buffer only when every pass is done
// with the panel that used it before.
// Six buffers rather than three: the longer a buffer rests, the fewer of its
// cache lines other processors still hold when its next panel is packed.
//
// On several threads the passes are looked at in column order only over the
// columns of the next nearpanels panels, which the chain of panels waits
// for; beyond them the pass with the oldest panel left to take goes first,
// so that a buffer is soon free again. In column order throughout, the
// passes of the last columns fell behind until the chain waited for a
// buffer, every sixth panel, 3 to 23 ms of a 40 to 70 ms elimination at
// order 3000 on 15 threads while the panel's own columns were ready; twelve
// buffers on several threads leave room for the passes that lag behind the
// most. One thread keeps column order and six buffers.
constexpr std::int32_t nearpanels = 2;
std::int32_t ringsize(std::int32_t threads) { return threads > 1 ? 12 : 6; }

// On many threads (pipelinedthreads, fast/lufast.hpp, and more) a panel is
// factorised as soon as the pass over its first group of columns has had
// the panel before (startpasses), and each later group waits for its own
// pass, or takes it (awaitcolumns): the factorisation of a panel's first
// groups overlaps the passes over its last ones, which on fifteen threads
// were 2.4 to 8.9 ms of waiting in all (order 3000: 33.2 to 30.7 ms; on 8
// threads 48 to 42 ms). On fewer the chain of panels does not bound the
// elimination and the factorising thread would wait where it could work:
// on 2 threads 145 against 165 ms, on 4 the same.
struct Schedule final : PanelColumns {
  Schedule(Matrix& matrix, std::span<std::int32_t> pivots, std::vector<Panel>& buffers,
           const TileKernels& k, std::int32_t threads, bool startwithfirstgroup)
      : a(matrix),
        ipvt(pivots),
        panels(buffers),
        kernels(k),
        ring(static_cast<std::int32_t>(buffers.size())),
        oldestfirst(threads > 1),
        pipelined(startwithfirstgroup),

        n(matrix.order()),
        panelcount((n - 1 + panelsteps - 1) / panelsteps),
        passcount((n + columnsperpass - 1) / columnsperpass),
        state(static_cast<std::size_t>(passcount)),
        aheadleft(static_cast<std::size_t>(panelcount)),
        remaining(static_cast<std::size_t>(panelcount)),
        gate(static_cast<std::size_t>(panelcount)) {
    for (std::int32_t p = 0; p < panelcount; ++p) {
      aheadleft[static_cast<std::size_t>(p)].store(startpasses(p));
      remaining[static_cast<std::size_t>(p)].store(passcount - firstpass(p));
      gate[static_cast<std::size_t>(p)].store(p >= ring ? 2 : 1);
    }
  }

  Matrix& a;
  std::span<std::int32_t> ipvt;
  std::vector<Panel>& panels;
  const TileKernels& kernels;
  const std::int32_t ring;  // buffers
  const bool oldestfirst;   // several threads (see nearpanels)
  const bool pipelined;     // many threads: a panel starts with its first group
  const std::int32_t n;
  const std::int32_t panelcount;
  const std::int32_t passcount;
  std::atomic<std::int32_t> factorised{0};
  std::atomic<std::int32_t> version{0};          // changes whenever work may have appeared
  std::vector<std::atomic<std::int32_t>> state;  // per pass: 2 * panels applied + claimed
  std::vector<std::atomic<std::int32_t>>
      aheadleft;  // per panel: passes over the next panel's columns left
  std::vector<std::atomic<std::int32_t>> remaining;  // per panel: passes left
  std::vector<std::atomic<std::int32_t>>
      gate;  // per panel: conditions left before it is factorised

  // Panel p's steps end where its trailing columns begin.
  std::int32_t lastcolumn(std::int32_t p) const {
    return p * panelsteps + panelwidth(p * panelsteps, n);
  }
  std::int32_t firstpass(std::int32_t p) const { return lastcolumn(p) / columnsperpass; }
  std::int32_t aheadpasses(std::int32_t p) const {
    if (p + 1 >= panelcount) return 0;
    const std::int32_t k1 = lastcolumn(p);
    const std::int32_t end = k1 + panelwidth(k1, n);
    return (end + columnsperpass - 1) / columnsperpass - k1 / columnsperpass;
  }
  // The passes over panel p+1's columns that must have panel p before p+1
  // is factorised: all of them, or on many threads the first.
  std::int32_t startpasses(std::int32_t p) const {
    return pipelined ? std::min(1, aheadpasses(p)) : aheadpasses(p);
  }
  Panel& panel(std::int32_t p) { return panels[static_cast<std::size_t>(p % ring)]; }

  void announce() {
    version.fetch_add(1, std::memory_order_release);
    version.notify_all();
  }

  void factorise(std::int32_t p) {
    const std::int32_t first = p * panelsteps;
    factorpanel(panel(p), a, ipvt, first, panelwidth(first, n), kernels,
                pipelined ? this : nullptr);
    factorised.store(p + 1, std::memory_order_release);
    announce();
  }

  // One condition of panel p met; true when it was the last.
  bool opengate(std::int32_t p) {
    return p < panelcount &&
           gate[static_cast<std::size_t>(p)].fetch_sub(1, std::memory_order_acq_rel) == 1;
  }

  // The pass through panel p; the panel whose last condition this met, to be
  // factorised once the pass is let go (its columns may be the panel's own),
  // or -1. At most one: a panel p + ring waits for p + ring - 1 beside p.
  std::int32_t update(std::int32_t p, std::int32_t pass) {
    const std::int32_t first = std::max(pass * columnsperpass, lastcolumn(p));
    const std::int32_t last = std::min(n, (pass + 1) * columnsperpass);
    updatecolumns(panel(p), a, first, last, panel(p).steps, kernels);
    std::int32_t opened = -1;
    const bool ahead = pass - firstpass(p) < startpasses(p);
    if (ahead &&
        aheadleft[static_cast<std::size_t>(p)].fetch_sub(1, std::memory_order_acq_rel) == 1 &&
        opengate(p + 1))
      opened = p + 1;
    if (remaining[static_cast<std::size_t>(p)].fetch_sub(1, std::memory_order_acq_rel) == 1 &&
        opengate(p + ring))
      opened = p + ring;
    return opened;
  }

  // The pass's next panel, or panelcount when it has had every panel it takes.
  std::int32_t nextpanel(std::int32_t pass, std::int32_t applied) const {
    return applied < panelcount && pass >= firstpass(applied) ? applied : panelcount;
  }

  // Take the pass, when it is free and has a factorised panel to take,
  // through every such panel; false when it has none or another thread has
  // it. `now` is the pass's state as last read.
  bool tryclaim(std::int32_t pass, std::int32_t now, std::int32_t ready) {
    std::atomic<std::int32_t>& st = state[static_cast<std::size_t>(pass)];
    const std::int32_t p = nextpanel(pass, now / 2);
    if ((now & 1) || p >= ready ||
        !st.compare_exchange_strong(now, now | 1, std::memory_order_acq_rel))
      return false;
    std::int32_t q = p;
    std::int32_t opened = -1;
    do {
      opened = update(q, pass);
      ++q;
    } while (opened < 0 && nextpanel(pass, q) == q &&
             q < factorised.load(std::memory_order_acquire));
    st.store(2 * q, std::memory_order_release);
    announce();
    if (opened >= 0) factorise(opened);
    return true;
  }

  std::int32_t stateof(std::int32_t pass) const {
    return state[static_cast<std::size_t>(pass)].load(std::memory_order_acquire);
  }

  // The panel being factorised, the one after the last factorised, needs
  // these columns to have had every panel before it: each pass over them
  // that has not is taken here or, where another thread has it, waited for.
  // The passes taken here open no panel: the next waits for this one, and
  // one a ring after an earlier panel waits for the one before it.
  void awaitcolumns(std::int32_t first, std::int32_t last) override {
    const std::int32_t p = first / panelsteps;
    for (std::int32_t pass = first / columnsperpass; pass <= (last - 1) / columnsperpass; ++pass) {
      for (;;) {
        const std::int32_t now = stateof(pass);
        if (!(now & 1) && now / 2 >= p) break;
        if (!(now & 1) && tryclaim(pass, now, p)) continue;
        pause();
      }
    }
  }

  // Claim one pass that has a factorised panel to take, in column order from
  // `lowest` (raised past the passes that have had every panel) up to
  // `end`; false when none has.
  bool claiminorder(std::int32_t& lowest, std::int32_t end, std::int32_t ready) {
    for (std::int32_t pass = lowest; pass < end; ++pass) {
      const std::int32_t now = stateof(pass);
      if (!(now & 1) && nextpanel(pass, now / 2) == panelcount) {
        if (pass == lowest) ++lowest;
        continue;
      }
      if (tryclaim(pass, now, ready)) return true;
    }
    return false;
  }

  // The pass with the oldest panel left to take from `first` on, or -1.
  std::int32_t oldestpass(std::int32_t first, std::int32_t ready) const {
    std::int32_t oldest = -1;
    std::int32_t panel = ready;
    for (std::int32_t pass = first; pass < passcount; ++pass) {
      const std::int32_t now = stateof(pass);
      const std::int32_t p = nextpanel(pass, now / 2);
      if (!(now & 1) && p < panel) {
        oldest = pass;
        panel = p;
      }
    }
    return oldest;
  }

  // Claim one pass that has a factorised panel to take (see nearpanels);
  // false when none has.
  bool claimandrun(std::int32_t& lowest) {
    const std::int32_t ready = factorised.load(std::memory_order_acquire);
    if (!oldestfirst) return claiminorder(lowest, passcount, ready);
    const std::int32_t near =
        std::min(passcount, firstpass(ready - 1) + nearpanels * (panelsteps / columnsperpass));
    if (claiminorder(lowest, near, ready)) return true;
    for (;;) {
      const std::int32_t pass = oldestpass(std::max(lowest, near), ready);
      if (pass < 0) return false;
      if (tryclaim(pass, stateof(pass), ready)) return true;
    }
  }

  // What every thread runs, until every pass has had every panel it takes.
  void work() {
    std::int32_t lowest = 0;
    for (;;) {
      const std::int32_t seen = version.load(std::memory_order_acquire);
      if (claimandrun(lowest)) continue;
      if (lowest >= passcount) return;
      version.wait(seen, std::memory_order_acquire);
    }
  }
};

// The panels' buffers come from fresh zero pages, which the system fills in
// when they are first touched: here by the team, a buffer each, rather than
// one after another by the thread that factorises the first panels while
// every other thread waits for them. Each store writes the zero already there.
void touchpanels(std::vector<Panel>& panels, HelperTeam& team) {
  std::vector<LargePageBuffer<double>*> buffers;
  for (Panel& panel : panels) {
    buffers.push_back(&panel.packed);
    buffers.push_back(&panel.livepacked);
  }
  constexpr std::size_t perpage = 4096 / sizeof(double);
  spreadover(team, static_cast<std::int32_t>(buffers.size()), 1,
             [&](std::int32_t first, std::int32_t last) {
               for (std::int32_t b = first; b < last; ++b) {
                 LargePageBuffer<double>& buffer = *buffers[static_cast<std::size_t>(b)];
                 for (std::size_t i = 0; i < buffer.size(); i += perpage) buffer[i] = 0.0;
               }
             });
}

void runschedule(Schedule& schedule, HelperTeam& team, std::int32_t threads) {
  if (schedule.opengate(0)) schedule.factorise(0);
  team.run(threads, [&](std::int32_t) { schedule.work(); });
}

}  // namespace

void eliminatefast(Matrix& a, std::span<std::int32_t> ipvt, const KernelSet& set, HelperTeam& team,
                   std::int32_t pipelinedfrom) {
  const std::int32_t n = a.order();
  ipvt[static_cast<std::size_t>(n - 1)] = 1;
  if (n == 1) return;
  const std::int32_t count = threadcount(n, team.size());
  if (holdssignallingnan(a, team)) {
    eliminate(a, ipvt);
    return;
  }
  const TileKernels& kernels = set.elimination;

  std::vector<Panel> panels;
  std::unique_ptr<Schedule> schedule;
  try {
    panels.resize(static_cast<std::size_t>(ringsize(count)));
    for (Panel& panel : panels) panel.allocate(n);
    schedule = std::make_unique<Schedule>(a, ipvt, panels, kernels, count,
                                          count > 1 && count >= pipelinedfrom);
  } catch (const std::bad_alloc&) {
    schedule.reset();
    panels.clear();
    eliminate(a, ipvt);
    return;
  }
  if (count > 1 && panels.front().packed.mapped()) touchpanels(panels, team);
  runschedule(*schedule, team, count);
}

void eliminatefast(Matrix& a, std::span<std::int32_t> ipvt, const KernelSet& set,
                   std::int32_t threads, std::int32_t pipelinedfrom) {
  HelperTeam team(threads > 0 ? threads : helperthreads(a.order(), 0));
  eliminatefast(a, ipvt, set, team, pipelinedfrom);
}

}  // namespace vortlindrag::detail
