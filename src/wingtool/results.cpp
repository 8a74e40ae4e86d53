/*
 * Turns one set of solved wing results into three texts: a table to read, a JSON object and CSV
 * rows. The table is joined from small line builders that return an empty string when their part
 * does not apply, while the JSON keeps its keys and writes null instead. The table and the JSON
 * take the area, the aspect ratio and the zero-lift angle with controls set from the first
 * solution, so they need at least one; the CSV does not. A deck is summarised separately, through
 * the checker's comparison, and shows up only where the results hold that summary.
 */
#include "wingtool/results.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <numbers>
#include <span>

#include "check/checkdeck.hpp"
#include "check/checkreport.hpp"
#include "check/comparison.hpp"

namespace vortlinwingtool {

namespace {

using json = nlohmann::ordered_json;

// Radians in one degree. Multiplying by it also takes a slope per radian to one per degree: 2 pi
// becomes about 0.10966.
constexpr double degree = std::numbers::pi / 180.0;

// value in a fixed format; a value that rounds to zero has no minus sign.
std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string s = text;
  // Only zeros after the sign means the value rounded away: -0.0004 to three decimals gives
  // "-0.000" and then "0.000", while -0.0006 stays "-0.001".
  if (s.front() == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

// value right-aligned in a field of width.
std::string field(double value, int decimals, int width) {
  std::string s = fixed(value, decimals);
  // The width is compared first because the subtraction is unsigned and would wrap for a longer
  // text. Such a text is kept whole and pushes its row to the right.
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

// A length or an area: up to six significant digits, no exponent for the
// sizes of wings.
std::string size(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// Without a format or precision, to_chars picks the fewest digits that read back as the same
// double, whatever the locale: 0.1 stays "0.1". It writes no terminating null, so the string is
// built from the end pointer.
std::string shortest(double value) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return {text, end};
}

// JSON has no number for NaN or infinity; null keeps the key in place.
json value(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

// A single-precision value with the shortest digits that give the float back.
json floatvalue(float v) {
  if (!std::isfinite(v)) return nullptr;
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  // Widening the float directly would show its binary error: 0.3f would print as
  // 0.30000001192092896. Reading its short text "0.3" as a double prints 0.3.
  return json(std::strtod(std::string(text, end).c_str(), nullptr));
}

json values(std::span<const double> list) {
  json out = json::array();
  for (double v : list) out.push_back(value(v));
  return out;
}

// Decides whether the texts must tell the wing with controls at zero from the wing as set.
bool deflected(const WingResults& r) {
  for (double d : r.file.deflections) {
    if (d != 0.0) return true;
  }
  return false;
}

std::string wingline(const WingResults& r) {
  const vortlinwing::Solution& s = r.solutions.front();
  std::string text = "span " + size(r.file.wing.span) + ", area " + size(s.area) +
                     ", aspect ratio " + size(s.aspectratio) +
                     (r.file.wing.symmetric ? ", symmetric\n" : ", asymmetric\n");
  if (!r.converged) {
    text += "not converged at " + std::to_string(r.points) +
            " collocation points: the last digits of CL and CDi may be off\n";
  }
  return text;
}

// The controls, one line each: where, how far deflected, how it acts.
std::string controllines(const WingResults& r) {
  std::string text;
  const vortlinwing::Wing& wing = r.file.wing;
  for (std::size_t c = 0; c < wing.controls.size(); ++c) {
    const std::vector<double>& values = wing.controls[c].alpha0perdegree;
    // The table holds zero at stations off the surface and one same value on it, so the first
    // nonzero entry is the control's effect: {0, 0, -0.5, -0.5, 0} gives -0.5. A control without
    // effect has none and prints 0.
    const auto on = std::find_if(values.begin(), values.end(), [](double v) { return v != 0.0; });
    const double perdegree = on != values.end() ? *on : 0.0;
    text += "control " + wing.controls[c].name + ": y " + size(r.file.ranges[c].from) + " to " +
            size(r.file.ranges[c].to) + ", deflected " + fixed(r.file.deflections[c], 3) +
            " degrees, zero-lift angle " + fixed(perdegree, 4) + " degrees per degree\n";
  }
  return text;
}

// The field widths 8, 11, 13, 11 and 13 match the header's columns; change both together.
std::string anglerows(const WingResults& r) {
  const bool roll = !r.file.wing.symmetric;
  std::string text = "   alpha         CL          CDi          e";
  text += roll ? "      rolling\n" : "\n";
  for (const vortlinwing::Solution& s : r.solutions) {
    text += field(s.alpha, 3, 8) + field(s.cl, 5, 11) + field(s.cdi, 7, 13) + field(s.e, 5, 11);
    if (roll) text += field(s.rollingmoment, 6, 13);
    text += "\n";
  }
  return text;
}

std::string stallline(const WingResults& r) {
  if (!r.stall || !r.file.clmax) return {};
  const vortlinwing::Stall& s = *r.stall;
  return "section cl_max " + size(*r.file.clmax) + " first reached at y = " + size(s.y) +
         ", alpha " + fixed(s.alpha, 3) + " degrees, CL " + fixed(s.cl, 5) +
         (deflected(r) ? ", every control at zero\n" : "\n");
}

std::string deckline(const WingResults& r) {
  if (!r.deck) return {};
  const DeckSummary& d = *r.deck;
  const vortlinwing::Solution& s = r.solutions.front();
  return "deck " + d.path + ": " + std::to_string(d.stations) + " stations, " +
         std::to_string(d.terms) + " terms; vortlin's CL " + fixed(d.cl, 5) + ", CD " +
         fixed(d.cd, 5) + " (the solution's " + fixed(s.cl, 5) + ", " + fixed(s.cdi, 5) +
         "); check: " + d.verdict + "\n";
}

}  // namespace

double zeroliftwithcontrols(const WingResults& r) {
  const vortlinwing::Solution& s = r.solutions.front();
  // CL / slope is the angle above zero lift in radians. With alpha 4, CL 0.5 and a slope of 5 per
  // radian that is 0.1, or 5.730 degrees, so the result is -1.730.
  return s.alpha - s.cl / r.clalpha / degree;
}

DeckSummary summariseddeck(const std::string& path, const vortlin::DeckRecord& deck) {
  DeckSummary d;
  d.path = path;
  d.stations = deck.npts;
  d.terms = deck.nterms;
  // The coefficients and the verdict come from this one comparison, so they describe the same run.
  const vortlincheck::Comparison c = vortlincheck::compare(
      deck, vortlincheck::defaulttolerance, vortlincheck::Spanwise::left,
      vortlincheck::Systems::fresh);
  d.cl = c.single.cl;
  d.cd = c.single.cd;
  d.agree = c.verdict.agree;
  d.verdict = vortlincheck::verdicttext(c.verdict);
  return d;
}

std::string resulttable(const WingResults& r) {
  std::string text = "vortlin-wing: " + r.name + "\n";
  if (!r.file.title.empty()) text += r.file.title + "\n";
  text += wingline(r) + "\n";
  text += "CL alpha          " + field(r.clalpha, 5, 10) + " per radian, " +
          fixed(r.clalpha * degree, 5) + " per degree\n";
  text += "zero-lift angle   " + field(r.alphazerolift, 5, 10) + " degrees";
  text += r.file.wing.controls.empty() ? "\n" : ", every control at zero\n";
  if (deflected(r)) {
    text += "zero-lift angle   " + field(zeroliftwithcontrols(r), 5, 10) +
            " degrees, the controls deflected\n";
  }
  text += controllines(r) + "\n" + anglerows(r);
  // Joined first so that the blank line before them appears only if there is a stall or a deck to
  // report.
  const std::string closing = stallline(r) + deckline(r);
  if (!closing.empty()) text += "\n" + closing;
  return text;
}

std::string resultjson(const WingResults& r) {
  // The ordered json type keeps keys in the order they are assigned, so the order of these
  // statements is the order of the output.
  json out;
  const vortlinwing::Solution& first = r.solutions.front();
  out["file"] = r.name;
  out["title"] = r.file.title;
  out["span"] = value(r.file.wing.span);
  out["area"] = value(first.area);
  out["aspect_ratio"] = value(first.aspectratio);
  out["symmetric"] = r.file.wing.symmetric;
  out["points"] = r.points;
  out["converged"] = r.converged;
  out["cl_alpha"] = value(r.clalpha);
  out["alpha_zero_lift"] = value(r.alphazerolift);
  out["alpha_zero_lift_controls_as_set"] = value(zeroliftwithcontrols(r));
  // Made an array at once, so that a wing without controls gives [] and not null.
  json controls = json::array();
  for (std::size_t c = 0; c < r.file.wing.controls.size(); ++c) {
    controls.push_back({{"name", r.file.wing.controls[c].name},
                        {"deflection", value(r.file.deflections[c])}});
  }
  out["controls"] = controls;
  json angles = json::array();
  for (const vortlinwing::Solution& s : r.solutions) {
    angles.push_back({{"alpha", value(s.alpha)},
                      {"cl", value(s.cl)},
                      {"cdi", value(s.cdi)},
                      {"e", value(s.e)},
                      {"rolling_moment", value(s.rollingmoment)},
                      {"coefficients", values(s.coeff)}});
  }
  out["angles"] = angles;
  // Set to null first, so the key exists and holds its place even when there is no stall to
  // report.
  out["stall"] = nullptr;
  if (r.stall && r.file.clmax) {
    out["stall"] = {{"cl_max", value(*r.file.clmax)},
                    {"y", value(r.stall->y)},
                    {"alpha", value(r.stall->alpha)},
                    {"cl", value(r.stall->cl)}};
  }
  out["deck"] = nullptr;
  if (r.deck) {
    const DeckSummary& d = *r.deck;
    out["deck"] = {{"file", d.path},
                   {"stations", d.stations},
                   {"terms", d.terms},
                   {"cl", floatvalue(d.cl)},
                   {"cd", floatvalue(d.cd)},
                   {"agree", d.agree},
                   {"verdict", d.verdict}};
  }
  return out.dump(2) + "\n";
}

// Only numbers are written, so no field needs quoting. The rolling moment has its column for a
// symmetric wing too, unlike in the table, and a value that is not finite appears as to_chars
// spells it, not as null.
std::string resultcsv(const WingResults& r) {
  std::string text = "alpha,cl,cdi,e,rolling_moment\n";
  for (const vortlinwing::Solution& s : r.solutions) {
    text += shortest(s.alpha) + "," + shortest(s.cl) + "," + shortest(s.cdi) + "," +
            shortest(s.e) + "," + shortest(s.rollingmoment) + "\n";
  }
  return text;
}

}  // namespace vortlinwingtool
