/*
 * Checks the three written forms of a comparison: the JSON object, the row of the summary and the
 * table for reading. Each test takes a deck and its Comparison, hands both to a writer and
 * inspects the text that comes back. JSON is mostly parsed again and set against the fields it was
 * written from, so key names, nulls and exact values are all held fast; one test looks at the raw
 * digits instead. The row and the table are searched as plain text, where spacing counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <numbers>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>
#include <string>

#include "check/checkdeck.hpp"
#include "check/checkreport.hpp"
#include "deckfixtures.hpp"

namespace vortlincheck {
namespace {

using nlohmann::json;
using testing::ellipticdeck;
using testing::kinkeddeck;

// Takes the names of one object's own members, not those of nested objects. Comparing sets makes a
// missing key and an unexpected one fail alike, while the order of the keys is left open.
std::set<std::string> keysof(const json& object) {
  std::set<std::string> keys;
  for (const auto& item : object.items()) keys.insert(item.key());
  return keys;
}

// The members are initialised before SetUp runs, so c comes from a deck that never had this title.
// The writers' text mixes the two: the title from deck, the results from c, which match because
// both start from ellipticdeck().
class CheckedDeck : public ::testing::Test {
protected:
  vortlin::DeckRecord deck = ellipticdeck();
  // The blanks at both ends must be trimmed by the writers; the quotes inside must survive JSON's
  // escaping.
  void SetUp() override { deck.title = "  Elliptic & \"clean\"  "; }
  Comparison c = compare(ellipticdeck());
};

TEST_F(CheckedDeck, JsonHasTheDocumentedKeys) {
  // Malformed text makes json::parse throw, which fails the test before any key is compared.
  const json j = json::parse(resultjson("wing.ccl", deck, c));
  EXPECT_EQ(keysof(j),
            (std::set<std::string>{"deck", "title", "symmetric", "points", "terms", "span", "sref",
                                   "aspect_ratio", "single", "double", "loading",
                                   "relative_difference", "tolerance", "agree", "verdict",
                                   "reasons", "advice", "moments", "bending_optimum",
                                   "distributions"}));
  EXPECT_EQ(keysof(j["single"]), (std::set<std::string>{"cl", "cd", "e", "cd_elliptic", "condition",
                                                        "largest_residual", "coefficients"}));
  // The certified flag, the uncertainty and the rank belong to the double-precision fit alone: the
  // single object must lack these keys, not hold them as null.
  EXPECT_EQ(keysof(j["double"]),
            (std::set<std::string>{"cl", "cd", "e", "cd_elliptic", "certified", "uncertainty",
                                   "condition", "rank", "largest_residual", "coefficients"}));
  EXPECT_EQ(keysof(j["loading"]),
            (std::set<std::string>{"cl", "cd", "e", "cd_elliptic", "cl_interval", "cd_interval",
                                   "tip_loaded", "relative_difference", "trefftz", "series",
                                   "series_terms"}));
  EXPECT_TRUE(j["advice"].is_null());  // the report can be trusted
}

TEST_F(CheckedDeck, JsonCarriesTheResults) {
  const json j = json::parse(resultjson("wing.ccl", deck, c));
  EXPECT_EQ(j["deck"], "wing.ccl");
  EXPECT_EQ(j["title"], "Elliptic & \"clean\"");
  EXPECT_EQ(j["symmetric"], true);
  EXPECT_EQ(j["points"], 8);
  EXPECT_EQ(j["terms"], 8);
  EXPECT_EQ(j["agree"], true);
  EXPECT_EQ(j["verdict"], "agree");
  // The square of the span over the area: 10 * 10 / 20 = 5.
  EXPECT_NEAR(j["aspect_ratio"].get<double>(), 5.0, 1e-12);
  // The deck holds floats: the loads are elliptic to within their rounding.
  EXPECT_NEAR(j["double"]["cl"].get<double>(), std::numbers::pi * 5 * 0.05, 1e-7);
  EXPECT_NEAR(j["double"]["e"].get<double>(), 1.0, 1e-9);
  EXPECT_EQ(j["double"]["rank"], 8);
  // Asserted, not merely expected, because element 0 is read below and indexing a const json array
  // past its end is undefined.
  ASSERT_EQ(j["single"]["coefficients"].size(), 8u);
  ASSERT_EQ(j["double"]["coefficients"].size(), 8u);
  // Single-precision values read back as the very same floats.
  EXPECT_EQ(j["single"]["cl"].get<float>(), c.single.cl);
  EXPECT_EQ(j["single"]["condition"].get<float>(), c.single.condition);
  EXPECT_EQ(j["single"]["coefficients"][0].get<float>(), c.single.coeff[0]);
}

TEST_F(CheckedDeck, JsonHoldsTheMomentsAndDistributions) {
  const json j = json::parse(resultjson("wing.ccl", deck, c));
  // The centroid of a quarter ellipse lies at 4 / (3 pi) = 0.4244 of its half axis. The value is
  // thus a fraction of the half span; as a distance along y it would be 2.122.
  EXPECT_NEAR(j["moments"]["centre_of_lift"]["right"].get<double>(), 4 / (3 * std::numbers::pi),
              1e-7);
  // Exact equality: the text must carry enough digits to read back as the same double.
  EXPECT_EQ(j["moments"]["root_bending"]["left"].get<double>(), c.moments.leftbending);
  EXPECT_TRUE(j["moments"]["rolling"].is_null());  // symmetric: no rolling or yawing moment
  EXPECT_TRUE(j["moments"]["yawing"].is_null());
  const std::set<std::string> columns{"y",
                                      "eta_half_span",
                                      "ccl_double",
                                      "ccl_single",
                                      "alpha_i_double",
                                      "alpha_i_single",
                                      "ccl_cdi_double",
                                      "ccl_cdi_single"};
  // The stations carry the deck's own loads beside the fitted ones. The angles have no such
  // column, so the two sets differ by ccl_deck alone.
  std::set<std::string> withdeck = columns;
  withdeck.insert("ccl_deck");
  EXPECT_EQ(keysof(j["distributions"]["stations"]), withdeck);
  EXPECT_EQ(keysof(j["distributions"]["angles"]), columns);
  EXPECT_EQ(j["distributions"]["stations"]["y"].size(), 8u);
  EXPECT_EQ(j["distributions"]["angles"]["alpha_i_double"][0].get<double>(),
            c.distributions.angles.doubleangle[0]);
}

TEST_F(CheckedDeck, JsonHoldsTheLeastDragForTheSameBending) {
  const json j = json::parse(resultjson("wing.ccl", deck, c));
  const json& b = j["bending_optimum"];
  EXPECT_EQ(keysof(b), (std::set<std::string>{"cd", "efficiency", "coefficients", "span_free"}));
  EXPECT_EQ(keysof(b["span_free"]), (std::set<std::string>{"span_ratio", "cd"}));
  // The elliptic loading is the least drag for its own root bending moment.
  EXPECT_NEAR(b["efficiency"].get<double>(), 1.0, 1e-9);
  // With an efficiency of 1 the least drag and the elliptic drag at the same CL are one number, to
  // within rounding.
  EXPECT_NEAR(b["cd"].get<double>(), j["double"]["cd_elliptic"].get<double>(), 1e-10);
  ASSERT_EQ(b["coefficients"].size(), 8u);
  EXPECT_EQ(b["coefficients"][0].get<double>(), c.bending.coeff[0]);
  EXPECT_EQ(b["span_free"]["span_ratio"].get<double>(), c.bending.spanratio);
  EXPECT_EQ(b["span_free"]["cd"].get<double>(), c.bending.spanfreecd);
}

TEST(Json, AsymmetricLoadingHasRollingAndYawingMoments) {
  // Both moments must be numbers here: get<double>() throws on a null, so a null fails the test as
  // surely as a wrong value.
  const vortlin::DeckRecord deck = testing::ailerondeck();
  const Comparison c = compare(deck);
  const json j = json::parse(resultjson("aileron.ccl", deck, c));
  EXPECT_EQ(j["moments"]["rolling"].get<double>(), c.moments.rolling);
  EXPECT_EQ(j["moments"]["yawing"].get<double>(), c.moments.yawing);
  // The roll damping load -0.4 eta outweighs the ailerons: the right wing
  // carries less lift and goes down, and its drag pulls the nose round.
  EXPECT_GT(c.moments.rolling, 0.0);
  EXPECT_LT(c.moments.rightbending, c.moments.leftbending);
}

TEST(Json, WritesValuesThatAreNotFiniteAsNull) {
  vortlin::DeckRecord deck = ellipticdeck();
  // Dividing by a zero area makes CL, CD and the aspect ratio infinite, and JSON has no number for
  // infinity.
  deck.sref = 0.0f;
  const json j = json::parse(resultjson("zero.ccl", deck, compare(deck)));
  EXPECT_TRUE(j["single"]["cl"].is_null());
  EXPECT_TRUE(j["double"]["cd"].is_null());
  EXPECT_TRUE(j["aspect_ratio"].is_null());
  EXPECT_EQ(j["agree"], false);
  // The coefficients come from the loads and the span, with no area in them, so they stay finite
  // and must still be written as numbers.
  EXPECT_TRUE(j["single"]["coefficients"][0].is_number());
}

TEST(Json, AgreeFollowsTheVerdict) {
  const vortlin::DeckRecord deck = kinkeddeck();
  const Comparison c = compare(deck);
  const json j = json::parse(resultjson("kink.ccl", deck, c));
  EXPECT_EQ(j["agree"], false);
  EXPECT_EQ(j["verdict"], verdicttext(c.verdict));
  // Each reason as data: its kind and the values the text is made from.
  ASSERT_EQ(j["reasons"].size(), c.verdict.reasons.size());
  // The order of the reasons is checked too: the one for CL comes first.
  const json& first = j["reasons"][0];
  EXPECT_EQ(first["kind"], "differs");
  EXPECT_EQ(first["quantity"], "CL");
  EXPECT_EQ(first["report"].get<float>(), c.single.cl);
  EXPECT_EQ(first["double"].get<double>(), c.precise.cl);
  EXPECT_EQ(first["exact"].get<double>(), c.precise.cl);  // certified
  EXPECT_EQ(first["loading"].get<double>(), c.loading.cl);
  // The reason's difference is measured from the loading's own CL. The difference from the
  // double-precision fit is a separate figure, checked on the next line.
  EXPECT_EQ(first["relative_difference"].get<double>(), c.clloadingrelative);
  EXPECT_EQ(j["relative_difference"]["cl"].get<double>(), c.clrelative);
  EXPECT_EQ(j["loading"]["relative_difference"]["cl"].get<double>(), c.clloadingrelative);
  // compare was given no tolerance, so this is its default.
  EXPECT_EQ(j["tolerance"].get<double>(), 1e-4);
  // Looked up by kind, because its index depends on how many results differ before it.
  const auto miss = std::find_if(j["reasons"].begin(), j["reasons"].end(),
                                 [](const json& r) { return r["kind"] == "misses_loads"; });
  ASSERT_NE(miss, j["reasons"].end()) << j["reasons"].dump();
  // A miss becomes a reason only above 1 % of the largest load, so the fraction must exceed 0.01.
  EXPECT_GT((*miss)["fraction"].get<double>(), 0.01);
}

// The fewest significant digits that read back as the same float, found by
// trying each count in turn.
std::string shortestdigits(float value) {
  // For 10.1f the tries are 1e+01, 10 and 10.1, and the third reads back as the same float. Nine
  // digits are enough for every finite float.
  for (int digits = 1; digits <= 9; ++digits) {
    char text[40];
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    if (std::strtof(text, nullptr) == value) return text;
  }
  // Only a NaN gets here, since it compares unequal even to itself.
  return {};
}

// The text, not only the number it parses to: 0.3 as 0.3, not as the
// double 0.30000001192092896 that the float widens to, and a condition
// estimate of 1617964544 as 1617964500.0, its eight digits.
TEST(Json, WritesSinglePrecisionValuesInTheirShortestDigits) {
  vortlin::DeckRecord deck = ellipticdeck();
  // Neither 0.3 nor 10.1 is exact as a float, so a writer that simply widened them to double would
  // show a long tail of digits.
  deck.sref = 0.3f;
  deck.span = 10.1f;
  const Comparison c = compare(deck);
  // The searches below need compact text, with no space after a colon.
  const std::string text = resultjson("wing.ccl", deck, c, true);
  EXPECT_NE(text.find("\"span\":10.1,"), std::string::npos) << text.substr(0, 300);
  EXPECT_NE(text.find("\"sref\":0.3,"), std::string::npos) << text.substr(0, 300);
  // The key cl occurs in several objects, so the searches start from where this one opens.
  const auto single = text.find("\"single\":{");
  ASSERT_NE(single, std::string::npos);
  for (const auto& [key, value] : {std::pair<std::string, float>{"cl", c.single.cl},
                                   std::pair<std::string, float>{"cd", c.single.cd},
                                   std::pair<std::string, float>{"condition", c.single.condition}}) {
    // As JSON writes the double those digits name.
    const std::string digits =
        json(std::strtod(shortestdigits(value).c_str(), nullptr)).dump();
    const std::string expected = "\"" + key + "\":" + digits;
    const auto at = text.find(expected, single);
    ASSERT_NE(at, std::string::npos) << expected << " in " << text.substr(single, 300);
    // The number must end here. Without this check 0.3 would also be found at the start of
    // 0.30000001192092896.
    EXPECT_TRUE(text[at + expected.size()] == ',' || text[at + expected.size()] == '}') << key;
  }
}

// The summary's title field: a comma or a quote makes it quoted, and each
// quote in it is doubled.
TEST_F(CheckedDeck, SummaryRowDoublesTheQuotesOfTheTitle) {
  DeckCheck check;
  check.deckname = "wing.ccl";
  check.deck = deck;
  // The title ends in two quotes. Doubled they make four, and the closing quote of the field is
  // the fifth; the outer blanks are trimmed first.
  check.deck.title = "  Elliptic, \"clean\" \"\"  ";
  check.comparison = c;
  const std::string row = summaryrow(check);
  // The deck's name holds neither comma nor quote and stays bare. The two eights are the points
  // and the terms.
  EXPECT_TRUE(row.starts_with("wing.ccl,\"Elliptic, \"\"clean\"\" \"\"\"\"\",8,8,")) << row;
}

TEST_F(CheckedDeck, TableShowsBothColumnsAndTheVerdict) {
  const std::string table = resulttable("wing.ccl", deck, c);
  EXPECT_TRUE(
      table.starts_with("vortlin-check: wing.ccl\nElliptic & \"clean\"\n"
                        "8 points, 8 terms, symmetric loading, AR "))
      << table;
  // The leading newline ties each label to the start of a row, so the same words inside another
  // line do not count.
  for (const char* label :
       {"\nCL ", "\nCD ", "\ne ", "\nCD elliptic, same CL ", "\ncondition ",
        "\nlargest miss at points ",
        "\nleast drag for the same CL and root bending moment (double)\n", "\nCD, same span ",
        "\nCD least / CD ", "\nspan ratio, span free ", "\nCD, span free "}) {
    EXPECT_NE(table.find(label), std::string::npos) << label;
  }
  // CL 0.78540 in both columns, on one line.
  const auto cl = table.find("\nCL ");
  const std::string clrow = table.substr(cl + 1, table.find('\n', cl + 1) - cl - 1);
  // The first and the last occurrence differ only if the value stands in the row twice.
  EXPECT_LT(clrow.find("0.78540"), clrow.rfind("0.78540")) << clrow;
  // The least drag of the elliptic loading is its own, 0.03927 (CL^2 / (pi 5)),
  // in the double-precision column: its digits end where the CL's do.
  const auto least = table.find("\nCD, same span ");
  const std::string leastrow = table.substr(least + 1, table.find('\n', least + 1) - least - 1);
  const auto condition = table.find("\ncondition ");
  const std::string conditionrow =
      table.substr(condition + 1, table.find('\n', condition + 1) - condition - 1);
  // Equal lengths put the last digit of the least drag under the last digit of the condition row,
  // so a value in the wrong column fails.
  EXPECT_EQ(leastrow.size(), conditionrow.size()) << leastrow;
  EXPECT_TRUE(leastrow.ends_with(" 0.03927")) << leastrow;
  // The whole line is matched, blanks included: a change to the column widths must be made here as
  // well.
  EXPECT_NE(table.find("\nCD least / CD                                        1.00000\n"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find("\nrelative differences, loading: CL "), std::string::npos)
      << table;
  EXPECT_NE(table.find("(tolerance 1.000E-04 beyond its range)\n"), std::string::npos) << table;
  EXPECT_NE(table.find("\nrelative differences, double precision: CL "),
            std::string::npos)
      << table;
  // Nothing may follow the verdict except its newline.
  EXPECT_TRUE(table.ends_with("\nverdict: agree\n")) << table;
}

}  // namespace
}  // namespace vortlincheck
