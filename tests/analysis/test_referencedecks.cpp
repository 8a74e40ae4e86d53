// The fits of reference decks whose results were computed by an independent
// implementation: the coefficient table (F12.7), the condition line (nine
// significant digits identify the float) and the one-call drag (F9.5 after
// division by the reference area).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fitrecorder.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlindrag {
namespace {

using testing::FitRecorder;
using testing::fixed;

// One deck with its expected results. The coefficients and the drag are kept as printed text, so a
// comparison covers the rounding and also the sign of a value that prints as -0.0000000. The
// length of the coefficient list sets how many terms the tests ask for, so dropping an entry
// changes the fit itself.
struct ReferenceDeck {
  const char* name;
  float span, sref;
  std::int32_t symloading;
  std::vector<float> y, ccl;
  float condition;
  std::vector<std::string> coefficients;  // the deck's number of terms
  std::string cd;
};

void PrintTo(const ReferenceDeck& deck, std::ostream* os) { *os << deck.name; }

// The function-local static is built on the first call, which comes while the tests are being
// registered, so the decks do not depend on the order in which globals are initialised.
const std::vector<ReferenceDeck>& referencedecks() {
  // Each deck has twice as many terms as points. A symmetric loading uses the odd harmonics only:
  // the first coefficients of base_reference return as numbers 1, 3, 5 of
  // asym_plus_minus_pairs_ok, the same load given over both halves. For single_point, sin(theta) =
  // 1 and sin(3 theta) = -1 at y = 0, so the coefficients meet the load: 0.0493902 + 0.0006098 =
  // 0.05 = 2 / (4 * 10). The sines vanish at the tip, and station_at_tip has the singular estimate
  // 1.0E32 with finite coefficients all the same.
  static const std::vector<ReferenceDeck> decks{
      {"single_point",
       10.0f,
       20.0f,
       1,
       {0.0f},
       {2.0f},
       178.975342f,
       {"0.0493902", "-0.0006098"},
       "0.03834"},
      {"base_reference",
       10.0f,
       20.0f,
       1,
       {0.0f, 1.0f, 2.0f, 3.0f, 4.0f},
       {2.0f, 1.959592f, 1.83303f, 1.6f, 1.2f},
       1.57122445E+09f,
       {"0.0499977", "-0.0000059", "-0.0000068", "-0.0000047", "-0.0000013", "0.0000007",
        "0.0000005", "-0.0000001", "-0.0000002", "-0.0000001"},
       "0.03927"},
      {"station_at_tip",
       2.0f,
       1.0f,
       1,
       {0.0f, 0.5f, 1.0f},
       {1.0f, 0.8660254f, 0.0f},
       1.0E32f,
       {"0.1248385", "-0.0003023", "-0.0001214", "0.0000316", "0.0000037", "-0.0000085"},
       "0.19585"},
      {"asym_plus_minus_pairs_ok",
       10.0f,
       20.0f,
       0,
       {-4.0f, -3.0f, -2.0f, -1.0f, 0.0f, 1.0f, 2.0f, 3.0f, 4.0f},
       {1.2f, 1.6f, 1.83303f, 1.959592f, 2.0f, 1.959592f, 1.83303f, 1.6f, 1.2f},
       1.76679309E+09f,
       {"0.0499977", "-0.0000000", "-0.0000059", "-0.0000000", "-0.0000068", "0.0000000",
        "-0.0000047", "-0.0000000", "-0.0000013", "-0.0000000", "0.0000007", "0.0000000",
        "0.0000006", "-0.0000000", "-0.0000001", "-0.0000000", "-0.0000002", "0.0000000"},
       "0.03927"},
      {"fortran_numbers",
       30.0f,
       30.0f,
       1,
       {1.5e-3f, 0.5f, 3.0f, 6.0f, 9.0f, 12.0f, 13.5f, 14.790199f},
       {6.0f, 5.996666f, 5.878775f, 5.499091f, 4.8f, 3.6f, 2.615339f, 1.0f},
       3.00455874E+12f,
       {"0.0499998", "-0.0000002", "0.0000001", "-0.0000000", "-0.0000001", "-0.0000001",
        "0.0000002", "0.0000002", "-0.0000000", "-0.0000000", "0.0000000", "0.0000001",
        "-0.0000001", "-0.0000000", "0.0000000", "-0.0000000"},
       "0.23562"},
      {"rect_ar6_cos20",
       9.0f,
       13.5f,
       1,
       {0.0f,      0.3530659f, 0.7039551f, 1.050504f, 1.390576f, 1.722075f, 2.042957f,
        2.351244f, 2.645034f,  2.922516f,  3.181981f, 3.421827f, 3.640576f, 3.836881f,
        4.009529f, 4.157458f,  4.279754f,  4.375665f, 4.444598f, 4.486128f},
       {0.6785183f, 0.6777689f, 0.6754983f, 0.6716381f, 0.6660716f, 0.6586297f, 0.6490846f,
        0.6371426f, 0.6224355f, 0.6045109f, 0.5828235f, 0.5567283f, 0.525479f,  0.4882357f,
        0.4440912f, 0.3921212f, 0.3314797f, 0.2615519f, 0.1822087f, 0.09421308f},
       6.74386359E+12f,
       {"0.0209742",  "0.0025532",  "0.0005430",  "0.0001568",  "0.0000575",  "0.0000253",
        "0.0000127",  "0.0000070",  "0.0000042",  "0.0000026",  "0.0000017",  "0.0000012",
        "0.0000008",  "0.0000006",  "0.0000004",  "0.0000003",  "0.0000002",  "0.0000001",
        "0.0000001",  "0.0000000",  "-0.0000000", "-0.0000000", "-0.0000000", "-0.0000000",
        "-0.0000000", "-0.0000000", "-0.0000000", "-0.0000000", "-0.0000000", "-0.0000000",
        "-0.0000000", "-0.0000000", "-0.0000000", "-0.0000000", "-0.0000000", "-0.0000000",
        "-0.0000000", "-0.0000000", "-0.0000000", "-0.0000000"},
       "0.00869"},
  };
  return decks;
}

class ReferenceDeckFit : public ::testing::TestWithParam<ReferenceDeck> {};

TEST_P(ReferenceDeckFit, CoefficientsAndConditionMatchTheReference) {
  const ReferenceDeck& deck = GetParam();
  std::vector<float> coeff(deck.coefficients.size());
  FitRecorder recorder;
  computefouriercoefficients(deck.y, deck.ccl, deck.span, deck.symloading, coeff,
                             recorder.context());
  // One fit reports its condition exactly once; the assertion also guards the index below.
  ASSERT_EQ(recorder.conditions.size(), 1u);
  EXPECT_EQ(recorder.conditions[0], deck.condition);
  for (std::size_t j = 0; j < coeff.size(); ++j) {
    EXPECT_EQ(fixed(coeff[j], 7), deck.coefficients[j]) << "coefficient " << j + 1;
  }
}

// The one-call functions return a drag area, which becomes a coefficient only after division by
// the reference area. For single_point, pi * 100 * (0.0493902^2 + 3 * 0.0006098^2) = 0.7667, and
// over 20 that is 0.03834. The recorder must hold a single condition, so the call makes one fit
// and reports it.
TEST_P(ReferenceDeckFit, OneCallDragRepeatsTheFitAndMatchesTheReference) {
  const ReferenceDeck& deck = GetParam();
  const auto nterms = static_cast<std::int32_t>(deck.coefficients.size());
  FitRecorder recorder;
  const Context ctx = recorder.context();
  const float drag = deck.symloading != 0
                         ? symmetricloadinginduceddrag(deck.y, deck.ccl, deck.span, nterms, ctx)
                         : asymmetricloadinginduceddrag(deck.y, deck.ccl, deck.span, nterms, ctx);
  EXPECT_EQ(fixed(drag / deck.sref, 5), deck.cd);
  EXPECT_EQ(recorder.conditions, std::vector<float>{deck.condition});

  std::vector<float> coeff(deck.coefficients.size());
  // This second fit runs without a context, so it also shows that reporting the condition does not
  // alter the coefficients.
  computefouriercoefficients(deck.y, deck.ccl, deck.span, deck.symloading, coeff);
  const float direct = dragfromcoefficients(deck.symloading, coeff, deck.span);
  // Comparing bytes is stricter than comparing floats: it tells 0 from -0, and it demands that
  // both routes do the same arithmetic down to the last bit.
  EXPECT_EQ(0, std::memcmp(&drag, &direct, sizeof drag));
}

// The deck name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Golden, ReferenceDeckFit, ::testing::ValuesIn(referencedecks()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vortlindrag
