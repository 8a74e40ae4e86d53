// The run's early drag (the one-call function's result taken from the main
// fit's coefficients) obtains one array of its own. When exactly that
// request fails, the run calls the one-call function after all: its drag
// and its fit's condition record, not a not-a-number.
//
// This program's own operator new fails one request of a given size when
// told to, so it is a program of its own: no other test runs beside it.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "fits/twofits.hpp"
#include "vortlin/vortlindrag.hpp"

namespace {

std::atomic<std::size_t> failingsize{0};  // 0: every request is had
std::atomic<int> requestsofsize{0};       // of the size watched, failed or not
std::atomic<std::size_t> watchedsize{0};

void* obtain(std::size_t bytes) {
  if (bytes != 0 && bytes == watchedsize.load(std::memory_order_relaxed)) {
    ++requestsofsize;
    std::size_t expected = bytes;
    if (failingsize.compare_exchange_strong(expected, 0)) throw std::bad_alloc();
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

namespace vortlinfits {
namespace {

// Seven stations and 13 terms: the early drag's harmonic numbers are 52
// bytes, a size no array of the fit (order 20) has.
vortlin::DeckRecord wing() {
  vortlin::DeckRecord deck;
  for (int i = 0; i < 7; ++i) {
    const double theta = (i + 0.5) * (M_PI / 2) / 7;
    deck.y.push_back(static_cast<float>(5.0 * std::cos(theta)));
    deck.ccl.push_back(static_cast<float>(2.0 * std::sin(theta) + 0.3 * std::sin(3 * theta)));
  }
  deck.npts = 7;
  deck.span = 10.0f;
  deck.nterms = 13;
  return deck;
}

constexpr std::size_t earlydragbytes = 13 * sizeof(float);

TEST(EarlyDrag, AFailedRequestOfItsOwnCallsTheOneCallFunction) {
  const vortlin::DeckRecord deck = wing();
  // What the one-call function gives when it fits again.
  std::vector<float> onecallconditions;
  vortlindrag::Context ctx;
  ctx.conditionrecord = [&](float cond) { onecallconditions.push_back(cond); };
  const float onecall =
      vortlindrag::symmetricloadinginduceddrag(deck.y, deck.ccl, deck.span, deck.nterms, ctx);
  ASSERT_TRUE(std::isfinite(onecall));

  // The main fit and its early drag ask for that size once, and only there.
  {
    std::vector<float> coeff(13);
    TwoFits fits(deck, coeff);
    watchedsize = earlydragbytes;
    requestsofsize = 0;
    const HeldFit main = fits.mainfit();
    watchedsize = 0;
    ASSERT_FALSE(main.failure.has_value());
    ASSERT_EQ(requestsofsize.load(), 1) << "the early drag's request is not the only one";
  }

  std::vector<float> coeff(13);
  TwoFits fits(deck, coeff);
  watchedsize = earlydragbytes;
  requestsofsize = 0;
  failingsize = earlydragbytes;
  const HeldFit main = fits.mainfit();
  watchedsize = 0;
  ASSERT_EQ(failingsize.load(), 0u) << "the early drag's request was never made";
  failingsize = 0;
  EXPECT_FALSE(main.failure.has_value());
  ASSERT_EQ(main.conditions.size(), 1u);

  float drag = 0.0f;
  const HeldFit simple = fits.simplefit(drag);
  EXPECT_FALSE(simple.failure.has_value());
  EXPECT_EQ(std::bit_cast<std::uint32_t>(drag), std::bit_cast<std::uint32_t>(onecall)) << drag;
  ASSERT_EQ(simple.conditions.size(), 1u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(simple.conditions[0]),
            std::bit_cast<std::uint32_t>(onecallconditions.at(0)));
}

}  // namespace
}  // namespace vortlinfits
