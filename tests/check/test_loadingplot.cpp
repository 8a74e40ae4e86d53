/*
 * Tests the SVG drawing of a loading mostly by reading its text. The drawing tests build a deck,
 * hand it with its comparison to loadingsvg, and search the returned string for labels, ids and
 * path data. XmlChecker, a small parser with one cursor and a stack of open elements, says whether
 * that string is well formed, while pathof and count pick out a curve and its points. The path
 * builder and the tick chooser are also tested directly on plain numbers, and the last test gives
 * a drawing to rsvg-convert where that is installed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "check/loadingplot.hpp"
#include "deckfixtures.hpp"
#include "scratchdir.hpp"

namespace vortlincheck {
namespace {

using testing::ellipticdeck;
using testing::kinkeddeck;

// A strict check of the XML that the drawing uses: a declaration, one root,
// every element closed in order, attribute values quoted, no bare '<' or '&'
// outside markup. Returns the first problem, or an empty text.
class XmlChecker {
public:
  // Keeps a reference, not a copy, so the text must outlive the checker. A temporary will do only
  // when problem() is called in the same full expression.
  explicit XmlChecker(const std::string& text) : s_(text) {}

  // Walks the text with pos_, handing each '<' to tag(), and stops at the first fault. Call it
  // once per checker: a second call would start with the stack_ and seen_ of the first.
  std::string problem() {
    if (!s_.starts_with("<?xml ")) return "no XML declaration";
    pos_ = s_.find("?>");
    if (pos_ == std::string::npos) return "declaration not closed";
    pos_ += 2;
    int roots = 0;
    while (pos_ < s_.size()) {
      if (s_[pos_] == '<') {
        // An opening tag met with nothing open starts a root. "<svg/><svg/>" counts two, since a
        // self-closed element never enters stack_, and the test after the loop rejects it.
        if (stack_.empty() && s_.compare(pos_, 2, "</") != 0) ++roots;
        const std::string error = tag();
        if (!error.empty()) return error;
      } else {
        if (stack_.empty() && !std::isspace(static_cast<unsigned char>(s_[pos_])))
          return "text outside the root";
        // entity() only looks, so pos_ steps over the '&' alone and the rest of the reference
        // passes as ordinary text.
        if (s_[pos_] == '&' && !entity()) return "bare & in text";
        ++pos_;
      }
    }
    if (!stack_.empty()) return "unclosed element " + stack_.back();
    return roots == 1 ? "" : "not exactly one root";
  }

  // Names in the order their tags open, self-closed ones included; empty until problem() has run.
  const std::vector<std::string>& elements() const { return seen_; }

private:
  // Eight characters hold the longest number accepted, as in "&#12345;"; with six digits it counts
  // as a bare '&'. match_continuous ties the match to pos_, or the reference in "& &lt;" would
  // excuse the '&' before it.
  bool entity() const {
    static const std::regex pattern("&(amp|lt|gt|quot|apos|#[0-9]+);");
    const std::string rest = s_.substr(pos_, 8);
    return std::regex_search(rest, pattern, std::regex_constants::match_continuous);
  }

  std::string name() {
    const std::size_t start = pos_;
    while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) ||
                                s_[pos_] == '-' || s_[pos_] == ':' || s_[pos_] == '_'))
      ++pos_;
    return s_.substr(start, pos_ - start);
  }

  void blanks() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }

  // Reads one tag from its '<' and leaves pos_ just past it; an empty result means success. A name
  // must follow at once, so comments and a doctype are rejected too.
  std::string tag() {
    ++pos_;
    const bool closing = pos_ < s_.size() && s_[pos_] == '/';
    if (closing) ++pos_;
    const std::string element = name();
    if (element.empty()) return "tag without a name at " + std::to_string(pos_);
    if (closing) {
      blanks();
      // For "<svg><g></svg>" the innermost open element is g when </svg> arrives, hence misnested.
      // The empty test comes first because back() needs an element.
      if (stack_.empty() || stack_.back() != element) return "misnested </" + element + ">";
      stack_.pop_back();
      return expect('>');
    }
    seen_.push_back(element);
    while (true) {
      blanks();
      if (pos_ >= s_.size()) return "tag not closed";
      if (s_.compare(pos_, 2, "/>") == 0) {
        pos_ += 2;
        return "";
      }
      if (s_[pos_] == '>') {
        ++pos_;
        stack_.push_back(element);
        return "";
      }
      if (name().empty()) return "bad attribute in <" + element + ">";
      // The '=' is consumed before the quote is looked for, with no blanks allowed around it:
      // "x=1" passes the first test and fails at the 1.
      if (!expect('=').empty() || !expect('"').empty())
        return "unquoted attribute in <" + element + ">";
      while (pos_ < s_.size() && s_[pos_] != '"') {
        if (s_[pos_] == '<') return "< in attribute of <" + element + ">";
        if (s_[pos_] == '&' && !entity()) return "bare & in attribute of <" + element + ">";
        ++pos_;
      }
      if (!expect('"').empty()) return "attribute not closed in <" + element + ">";
    }
  }

  std::string expect(char ch) {
    if (pos_ >= s_.size() || s_[pos_] != ch) return std::string("expected ") + ch;
    ++pos_;
    return "";
  }

  const std::string& s_;
  std::size_t pos_ = 0;
  std::vector<std::string> stack_;
  std::vector<std::string> seen_;
};

TEST(XmlChecker, CatchesTheFaultsItLooksFor) {
  const std::string decl = "<?xml version=\"1.0\"?>\n";
  EXPECT_EQ(XmlChecker(decl + "<svg><g/></svg>").problem(), "");
  EXPECT_NE(XmlChecker(decl + "<svg><g></svg>").problem(), "");
  EXPECT_NE(XmlChecker(decl + "<svg x=1/>").problem(), "");
  EXPECT_NE(XmlChecker(decl + "<svg>a & b</svg>").problem(), "");
  EXPECT_NE(XmlChecker(decl + "<svg/><svg/>").problem(), "");
  EXPECT_EQ(XmlChecker(decl + "<svg>a &amp; b</svg>").problem(), "");
}

// The d attribute of the path with the given id.
std::string pathof(const std::string& svg, const std::string& id) {
  // The id enters the pattern unescaped, so it must hold no regex characters, and d must directly
  // follow id in the drawing. A missing path and an empty d both give an empty text.
  const std::regex pattern("<path id=\"" + id + "\" d=\"([^\"]*)\"");
  std::smatch m;
  return std::regex_search(svg, m, pattern) ? m[1].str() : std::string{};
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

class Drawing : public ::testing::Test {
protected:
  vortlin::DeckRecord deck = kinkeddeck();
  // The '<' and '&' would break the XML if written as they are, so the well-formedness test covers
  // the escaping as well.
  void SetUp() override { deck.title = "Flap <inboard> & kink"; }
  std::string svg() { return loadingsvg(deck, compare(deck)); }
};

TEST_F(Drawing, IsWellFormedSvg) {
  const std::string picture = svg();
  XmlChecker checker(picture);
  EXPECT_EQ(checker.problem(), "");
  ASSERT_FALSE(checker.elements().empty());
  EXPECT_EQ(checker.elements().front(), "svg");
  EXPECT_NE(picture.find("xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
}

TEST_F(Drawing, HoldsEveryCurve) {
  const std::string picture = svg();
  for (const char* id :
       {doubleseriesid, singleseriesid, ellipticid, bendingid, doubleangleid, singleangleid}) {
    const std::string d = pathof(picture, id);
    EXPECT_TRUE(d.starts_with("M")) << id;
    // One move and a line to each further station.
    EXPECT_EQ(count(d, "M"), 1u) << id;
    EXPECT_EQ(count(d, "L"), static_cast<std::size_t>(plotstations - 1)) << id;
  }
  const auto points = picture.find("<g id=\"" + std::string(deckpointsid) + "\"");
  ASSERT_NE(points, std::string::npos);
  // Ends at the first "</g>", so the points are all counted only while this group holds no nested
  // one.
  const std::string group = picture.substr(points, picture.find("</g>", points) - points);
  EXPECT_EQ(count(group, "<circle "), deck.y.size());
}

TEST_F(Drawing, HasAxesTicksLegendAndTitle) {
  const std::string picture = svg();
  EXPECT_NE(picture.find("Flap &lt;inboard&gt; &amp; kink"), std::string::npos);
  EXPECT_NE(picture.find(">y (spanwise station)</text>"), std::string::npos);
  EXPECT_NE(picture.find(">ccl (chord times section lift coefficient)</text>"), std::string::npos);
  // The half span 0 to 5 in steps of 0.5; the loads reach about 1.42.
  for (const char* tick : {">0</text>", ">2.5</text>", ">5</text>", ">1</text>"}) {
    // The leading '>' makes the whole label match: ">5</text>" is not found inside ">2.5</text>".
    EXPECT_NE(picture.find(tick), std::string::npos) << tick;
  }
  for (const char* entry :
       {"deck points", "series, double precision", "series, single precision",
        "elliptic loading of the same CL", "least drag, same CL and root bending moment"}) {
    EXPECT_NE(picture.find(entry), std::string::npos) << entry;
  }
  EXPECT_NE(picture.find("verdict: do not trust the report:"), std::string::npos);
}

// vortlin-check --svg without --json and the Python drawing leave the
// distributions out of the comparison: the drawing must not need them.
TEST(DrawingWithoutDistributions, IsTheSame) {
  const vortlin::DeckRecord deck = ellipticdeck();
  EXPECT_EQ(loadingsvg(deck, compare(deck, defaulttolerance, Spanwise::left)),
            loadingsvg(deck, compare(deck)));
}

TEST(DrawingOfTheInducedAngle, IsFlatForTheEllipticLoadingAndSitsUnderTheLoading) {
  const vortlin::DeckRecord deck = ellipticdeck();
  const std::string picture = loadingsvg(deck, compare(deck));
  EXPECT_NE(picture.find(">induced angle (rad)</text>"), std::string::npos);
  // Every point of the double-precision angle at one height, to a pixel:
  // alpha_i is CL / (pi AR) all along the span.
  const std::regex point("[ML]([0-9.]+) ([0-9.]+)");
  // Takes the second number of each pair, the height. The pattern has no minus sign, so a point
  // with a negative coordinate is dropped and the size check below fails.
  auto heights = [&](const std::string& d) {
    std::vector<double> values;
    for (auto it = std::sregex_iterator(d.begin(), d.end(), point); it != std::sregex_iterator();
         ++it) {
      values.push_back(std::stod((*it)[2].str()));
    }
    return values;
  };
  const std::vector<double> angle = heights(pathof(picture, doubleangleid));
  const std::vector<double> load = heights(pathof(picture, doubleseriesid));
  ASSERT_EQ(angle.size(), static_cast<std::size_t>(plotstations));
  const auto [low, high] = std::minmax_element(angle.begin(), angle.end());
  EXPECT_LT(*high - *low, 1.0);
  // SVG heights grow downwards, so this asks that the highest point of the angle curve be below
  // the lowest point of the load curve.
  EXPECT_GT(*low, *std::max_element(load.begin(), load.end()));  // the panel lies below
  EXPECT_NE(picture.find("<clipPath id=\"anglearea\">"), std::string::npos);
}

TEST(DrawingOfAnAsymmetricDeck, CoversTheWholeSpan) {
  vortlin::DeckRecord deck = ellipticdeck();
  // n is fixed before the loop, so the mirrored points added inside it are not mirrored in turn.
  for (std::size_t i = 0, n = deck.y.size(); i < n; ++i)
    testing::addpoint(deck, -deck.y[i], deck.ccl[i]);
  deck.symloading = 0;
  deck.nterms = 2 * deck.npts;
  const std::string picture = loadingsvg(deck, compare(deck));
  EXPECT_EQ(XmlChecker(picture).problem(), "");
  EXPECT_NE(picture.find(">-5</text>"), std::string::npos);
  EXPECT_NE(picture.find(">5</text>"), std::string::npos);
}

TEST(DrawingOfAnUnfittableDeck, LeavesOutWhatIsNotFinite) {
  vortlin::DeckRecord deck = ellipticdeck();
  testing::addpoint(deck, 7.0, 1.0);  // beyond the tip: no angle, no series
  const std::string picture = loadingsvg(deck, compare(deck));
  EXPECT_EQ(XmlChecker(picture).problem(), "");
  EXPECT_EQ(pathof(picture, doubleseriesid), "");
  // The search covers the whole picture, so a title or label with these letters in it would fail
  // the test too.
  EXPECT_EQ(picture.find("nan"), std::string::npos);
  EXPECT_EQ(picture.find("inf"), std::string::npos);
}

// A point that is not finite (either coordinate, NaN or either infinity)
// breaks the line: the next finite point starts a new piece with a move,
// and no segment joins the points on either side of the gap.
TEST(PathData, BreaksTheLineAtEveryPointThatIsNotFinite) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    std::vector<double> x, y;
    const char* d;
  };
  // In the case with gaps at both ends, points 0, 3, 4 and 6 each have a coordinate that is not
  // finite: points 1 and 2 make one piece, and point 5 is a move with no line after it.
  const Case cases[] = {
      {"all finite", {1, 3, 5}, {2, 4, 6}, "M1.00 2.00 L3.00 4.00 L5.00 6.00"},
      {"a NaN load",
       {1, 2, 3, 4, 5},
       {1, 2, nan, 4, 5},
       "M1.00 1.00 L2.00 2.00 M4.00 4.00 L5.00 5.00"},
      {"an infinite load", {1, 2, 3, 4}, {1, inf, 3, 4}, "M1.00 1.00 M3.00 3.00 L4.00 4.00"},
      {"a station at minus infinity",
       {1, 2, -inf, 4},
       {1, 2, 3, 4},
       "M1.00 1.00 L2.00 2.00 M4.00 4.00"},
      {"gaps at both ends and two in a row",
       {nan, 1, 2, 3, 4, 5, 6},
       {0, 1, 2, nan, nan, 5, -inf},
       "M1.00 1.00 L2.00 2.00 M5.00 5.00"},
      {"a lone point between gaps", {1, 2, 3}, {nan, 2, nan}, "M2.00 2.00"},
      {"nothing finite", {nan, 1}, {1, inf}, ""},
      {"no points", {}, {}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(pathdata(c.x, c.y), c.d) << c.what;
}

// A wrong size returns from this helper before the loop can index past the end of expected, but
// the calling test goes on to its next range.
void expectticks(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t k = 0; k < actual.size(); ++k) EXPECT_NEAR(actual[k], expected[k], 1e-12) << k;
}

// The steps expected are the range over the count, rounded up to 1, 2 or 5 times a power of ten:
// 1.43 / 6 = 0.238 gives 0.5, and 1.1 / 6 = 0.183 gives 0.2. The ends move outwards to multiples
// of the step, so 1.43 becomes 1.5 and -0.013 becomes -0.015. Equal ends give a single tick.
TEST(NiceTicks, StepOneTwoOrFiveTimesAPowerOfTen) {
  expectticks(niceticks(0.0, 5.0, 10), {0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5});
  expectticks(niceticks(0.0, 1.43, 6), {0, 0.5, 1, 1.5});
  expectticks(niceticks(0.0, 1.1, 6), {0, 0.2, 0.4, 0.6, 0.8, 1, 1.2});
  expectticks(niceticks(-7.0, 7.0, 10), {-8, -6, -4, -2, 0, 2, 4, 6, 8});
  expectticks(niceticks(-0.013, 0.004, 5), {-0.015, -0.01, -0.005, 0, 0.005});
  expectticks(niceticks(3.0, 3.0, 6), {3.0});
}

TEST(Rendering, RsvgConvertAcceptsTheDrawing) {
  // The shell's own lookup decides whether the converter is installed; without it the test is
  // reported as skipped, not failed.
  if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no rsvg-convert";
  const vortlintest::ScratchDir scratch;
  const std::string dir = scratch.slash();
  const std::string svgfile = dir + "vortlin-check-render.svg";
  const vortlin::DeckRecord deck = kinkeddeck();
  testing::writefile(svgfile, loadingsvg(deck, compare(deck)));
  // The quotes keep a folder name with blanks in one argument, and 2>&1 puts the converter's
  // complaints into the test's output.
  const std::string command =
      "rsvg-convert '" + svgfile + "' -o '" + dir + "vortlin-check-render.png' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace vortlincheck
