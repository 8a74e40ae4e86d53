// The loading's values, the certification and the advice in the JSON, the
// summary row and the drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "check/advice.hpp"
#include "check/checkdeck.hpp"
#include "check/checkreport.hpp"
#include "check/comparison.hpp"
#include "check/loadingplot.hpp"
#include "deckfixtures.hpp"
#include "vortlin/spanwise.hpp"

namespace vortlincheck {
namespace {

using json = nlohmann::json;
using std::numbers::pi;

// Three odd harmonics at 40 even stations with TERMS 20, below the points:
// the double fit is then no exact solution, and TERMS 80 mends the report.
vortlin::DeckRecord fewterms() {
  vortlin::DeckRecord deck = testing::emptydeck(9.0f, 13.5f);
  for (int i = 0; i < 40; ++i) {
    const double eta = (i + 0.5) / 40, theta = std::acos(eta);
    testing::addpoint(deck, 4.5 * eta,
                      36.0 * (0.02 * std::sin(theta) + 0.002 * std::sin(3 * theta) +
                              0.0005 * std::sin(5 * theta)));
  }
  deck.nterms = 20;
  return deck;
}

std::vector<std::string> csvfields(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t k = 0; k < line.size(); ++k) {
    const char ch = line[k];
    if (ch == '"') {
      if (quoted && k + 1 < line.size() && line[k + 1] == '"') {
        fields.back() += '"';
        ++k;
      } else {
        quoted = !quoted;
      }
    } else if (ch == ',' && !quoted) {
      fields.emplace_back();
    } else if (ch != '\n') {
      fields.back() += ch;
    }
  }
  return fields;
}

TEST(VerdictOutputs, AnUncertifiedFitIsNullAndTheAdviceIsAnObject) {
  DeckCheck check;
  check.deckname = "few.ccl";
  check.deck = fewterms();
  check.comparison = compare(check.deck);
  const Comparison& c = check.comparison;
  const json j = json::parse(resultjson("few.ccl", check.deck, c));
  EXPECT_EQ(j["double"]["certified"], false);
  for (const char* key : {"cl", "cd", "e", "cd_elliptic"}) {
    EXPECT_TRUE(j["double"][key].is_null()) << key;
  }
  EXPECT_TRUE(j["relative_difference"]["cl"].is_null());
  EXPECT_TRUE(j["double"]["condition"].is_number());
  const json& differs = j["reasons"][0];
  EXPECT_EQ(differs["kind"], "differs");
  EXPECT_TRUE(differs["exact"].is_null());
  EXPECT_EQ(differs["double"].get<double>(), c.precise.cl);  // the old key stays
  EXPECT_EQ(differs["loading"].get<double>(), c.loading.cl);
  EXPECT_EQ(differs["causes"], json::array({"method"}));
  EXPECT_EQ(j["reasons"][2]["kind"], "method");
  EXPECT_EQ(j["reasons"][2]["cause"], "terms_below_points");
  EXPECT_EQ(j["reasons"][3]["kind"], "arithmetic_unchecked");

  const json& loading = j["loading"];
  EXPECT_EQ(loading["cl"].get<double>(), c.loading.cl);
  EXPECT_EQ(loading["cl_interval"][0].get<double>(), c.loading.clinterval.lo);
  EXPECT_EQ(loading["cd_interval"][1].get<double>(), c.loading.cdinterval.hi);
  // Theory: CL = pi AR a(1), AR 6.
  EXPECT_NEAR(loading["cl"].get<double>(), pi * 6 * 0.02, 1e-3);

  const json& advice = j["advice"];
  EXPECT_EQ(advice["change"], "TERMS 80");
  EXPECT_EQ(advice["terms"], 80);
  EXPECT_EQ(advice["leave_out"], json::array());
  EXPECT_EQ(advice["cl"].get<float>(), c.advice.tried.back().cl);
  EXPECT_EQ(advice["text"], advicetext(c.advice));
  ASSERT_EQ(advice["tried"].size(), c.advice.tried.size());
  EXPECT_EQ(advice["tried"][0]["change"], "TERMS 40");
  EXPECT_EQ(advice["tried"].back()["agree"], true);

  // The summary row: the double-precision fields empty, the loading's and
  // the advice appended after the verdict, with the JSON's digits.
  std::vector<std::string> header = csvfields(summaryheader());
  std::vector<std::string> row = csvfields(summaryrow(check));
  ASSERT_EQ(row.size(), header.size());
  auto field = [&](const std::string& name) {
    const auto at = std::find(header.begin(), header.end(), name);
    return at == header.end() ? std::string("no such column") : row[at - header.begin()];
  };
  EXPECT_EQ(field("cl_double"), "");
  EXPECT_EQ(field("cl_loading"), loading["cl"].dump());
  EXPECT_EQ(field("cd_loading_high"), loading["cd_interval"][1].dump());
  EXPECT_EQ(field("e_loading"), loading["e"].dump());
  EXPECT_EQ(field("advice"), advicetext(c.advice));
  EXPECT_EQ(header[17], "verdict");  // the old columns where they were
}

// The elliptic loading at 40 cosine stations with the outermost load eight
// times too large, as a program that does not resolve the tip writes it:
// the series through every point spikes at the tip to tens of radians of
// induced angle, the body of the curve is CL / (pi AR) = 0.05.
vortlin::DeckRecord tipspikedeck() {
  vortlin::DeckRecord deck = testing::emptydeck(10.0f, 20.0f);
  for (int i = 0; i < 40; ++i) {
    const double eta = std::cos(pi / 2 * (i + 0.5) / 40);
    testing::addpoint(deck, 5.0 * eta, 2.0 * std::sqrt(1.0 - eta * eta) * (i == 0 ? 8.0 : 1.0));
  }
  deck.nterms = 80;
  return deck;
}

std::vector<double> ticklabels(const std::string& svg, const std::string& group) {
  const auto start = svg.find("<g id=\"" + group + "\"");
  const std::string body = svg.substr(start, svg.find("</g>", start) - start);
  std::vector<double> ticks;
  const std::regex label(R"(>(-?[0-9.e+-]+)</text>)");
  for (std::sregex_iterator m(body.begin(), body.end(), label), end; m != end; ++m) {
    ticks.push_back(std::stod((*m)[1]));
  }
  return ticks;
}

TEST(VerdictOutputs, TheDrawingShowsTheLoadingsSeriesAndTheBodyOfTheInducedAngle) {
  const vortlin::DeckRecord deck = tipspikedeck();
  const Comparison c = compare(deck);
  double spike = 0.0;
  for (const double eta : {0.999, 0.9999, 1.0}) {
    spike = std::max(spike, std::abs(vortlinprecise::inducedangle(c.precise.coeff, true, eta)));
  }
  ASSERT_GT(spike, 5.0);  // the fault the axis must not follow
  const std::string svg = loadingsvg(deck, c);
  const std::regex loadingpath("<path id=\"series-loading\" d=\"M[0-9]");
  EXPECT_TRUE(std::regex_search(svg, loadingpath));
  EXPECT_NE(svg.find("<path id=\"induced-angle-loading\" d=\"M"), std::string::npos);
  const std::vector<double> ticks = ticklabels(svg, "angle-y-axis");
  ASSERT_FALSE(ticks.empty());
  for (const double t : ticks) EXPECT_LT(std::abs(t), 0.5) << t;
  EXPECT_GT(ticks.back(), 0.05);  // the body, CL / (pi AR), is inside
  const auto cut = svg.find("<text id=\"angle-cut\"");
  ASSERT_NE(cut, std::string::npos);
  EXPECT_NE(svg.find("cut at the panel's edge beyond |y| = ", cut), std::string::npos);
}

}  // namespace
}  // namespace vortlincheck
