/*
 * Draws a checked deck as an SVG picture with two panels, the loading above and the induced angle
 * below, under a heading with the verdict. loadingsvg samples every curve at one shared list of
 * stations, takes the axis ranges from the deck's points and the curves considered sound, and then
 * appends the elements as text. A Frame turns data into picture coordinates, so its ranges have to
 * be set before anything is drawn in it, and the lower frame is placed from the upper one.
 * Not-a-number travels through the curves as a gap, and pathdata breaks the path there.
 */
#include "check/loadingplot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <span>
#include <string_view>

#include "check/checkreport.hpp"
#include "vortlin/precisefit.hpp"
#include "vortlin/series.hpp"
#include "vortlin/spanwise.hpp"

namespace vortlincheck {

namespace {

struct Range {
  double low = 0.0;
  double high = 0.0;
};

// A plot area inside the picture and the data ranges it shows. The loading
// sits under the heading, which grows with the lines of the verdict; the
// induced angle under the loading's tick labels; the axis label and the
// legend below both.
struct Frame {
  static constexpr double picturewidth = 800.0;
  static constexpr double left = 90.0;
  static constexpr double width = 680.0;
  static constexpr double headinglines = 72.0;  // baseline of the first verdict line
  static constexpr double lineheight = 18.0;
  static constexpr double loadingheight = 380.0;
  static constexpr double angleheight = 200.0;
  static constexpr double gap = 40.0;  // room for the loading's tick labels
  double top;
  double height;
  Range x;
  Range y;

  // Both ranges start out as 0 to 0, on which px and py would divide by zero; loadingsvg sets them
  // before it draws.
  Frame(double top, double height) : top(top), height(height) {}
  // One verdict line puts the loading's top at 72 + 18 = 90 and its bottom at 470; the angle panel
  // then runs from 510 to 710 and the picture is 850 high.
  static Frame loading(std::size_t verdictlines) {
    return {headinglines + lineheight * static_cast<double>(verdictlines), loadingheight};
  }
  static Frame angle(const Frame& loading) { return {loading.bottom() + gap, angleheight}; }
  double px(double value) const { return left + (value - x.low) / (x.high - x.low) * width; }
  // Picture y grows downwards, so the highest value lands on the top edge and the lowest on the
  // bottom edge.
  double py(double value) const { return top + (y.high - value) / (y.high - y.low) * height; }
  double bottom() const { return top + height; }
  double right() const { return left + width; }
  // Room for the axis label and the legend, whose last row has its baseline 124 below the plot.
  double pictureheight() const { return bottom() + 140.0; }
};

struct Curve {
  std::vector<double> y;
  std::vector<double> ccl;
};

constexpr double notanumber = std::numeric_limits<double>::quiet_NaN();

std::string number(double value, const char* format = "%.2f") {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Zero stands for a span that is zero or not finite; drawingstations and anglerange test for it
// and then do without the tips.
double halfspan(const vortlin::DeckRecord& deck) {
  const double h = std::abs(static_cast<double>(deck.span)) / 2.0;
  return std::isfinite(h) && h > 0.0 ? h : 0.0;
}

// One half of the span for a symmetric loading given on one side, the whole
// span otherwise; widened to take in any point beyond a tip.
Range spanrange(const vortlin::DeckRecord& deck) {
  const double h = halfspan(deck);
  const bool anynegative = std::any_of(deck.y.begin(), deck.y.end(), [](float v) { return v < 0; });
  const bool anypositive = std::any_of(deck.y.begin(), deck.y.end(), [](float v) { return v > 0; });
  Range r{-h, h};
  // With span 10 and a symmetric loading, stations at 0 to 5 give 0 to 5, stations at -5 to 0 give
  // -5 to 0, and stations on both sides give -5 to 5.
  if (vortlin::issymmetric(deck.symloading) && !anynegative) r.low = 0.0;
  if (vortlin::issymmetric(deck.symloading) && anynegative && !anypositive) r.high = 0.0;
  for (float v : deck.y) {
    if (!std::isfinite(v)) continue;
    r.low = std::min(r.low, static_cast<double>(v));
    r.high = std::max(r.high, static_cast<double>(v));
  }
  // Only reached with no usable span and no finite station off the root, so the range becomes -1
  // to 1 and px can divide by its width.
  if (r.high <= r.low) r = {r.low - 1.0, r.low + 1.0};
  return r;
}

// Stations spaced evenly in the spanwise angle, so that they crowd towards
// the tips where the loading bends most.
std::vector<double> drawingstations(Range x, double h) {
  std::vector<double> stations;
  // The clamp keeps acos defined and ends the curves at the tips even where a deck point has
  // widened the axis beyond them.
  const double tolow = h > 0.0 ? std::clamp(x.low / h, -1.0, 1.0) : -1.0;
  const double tohigh = h > 0.0 ? std::clamp(x.high / h, -1.0, 1.0) : 1.0;
  const double first = std::acos(tohigh);
  const double last = std::acos(tolow);
  for (int k = 0; k < plotstations; ++k) {
    // The angle grows as y falls, so the list runs from the high end to the low one: for 0 to 5
    // and h = 5 theta goes from 0 to pi/2 and y from 5 to 0. Without a usable span the stations
    // are spaced evenly from low to high instead.
    const double theta = first + (last - first) * k / (plotstations - 1);
    stations.push_back(h > 0.0 ? h * std::cos(theta)
                               : x.low + (x.high - x.low) * k / (plotstations - 1));
  }
  return stations;
}

Curve seriescurve(std::span<const double> stations, std::span<const double> coeff,
                  const vortlin::DeckRecord& deck) {
  Curve curve;
  for (double y : stations) {
    curve.y.push_back(y);
    curve.ccl.push_back(
        vortlinprecise::seriesloading(coeff, deck.span, vortlin::issymmetric(deck.symloading), y));
  }
  return curve;
}

Curve ellipsecurve(std::span<const double> stations, double cl, const vortlin::DeckRecord& deck) {
  Curve curve;
  for (double y : stations) {
    curve.y.push_back(y);
    curve.ccl.push_back(vortlinprecise::ellipticloading(cl, deck.span, deck.sref, y));
  }
  return curve;
}

// The induced angle alpha_i along the stations, in the curve's ccl field.
Curve anglecurve(std::span<const double> stations, std::span<const double> coeff,
                 const vortlin::DeckRecord& deck) {
  Curve curve;
  for (double y : stations) {
    curve.y.push_back(y);
    curve.ccl.push_back(vortlinprecise::inducedangle(coeff, vortlin::issymmetric(deck.symloading),
                                                     2.0 * y / deck.span));
  }
  return curve;
}

void widen(Range& r, std::span<const double> values);

// Zero and the induced angle of the body of the sound curves (the
// loading's own, and the double-precision fit's where it is certified),
// with a margin.
Range anglerange(std::span<const Curve* const> sound, double h) {
  Range r{0.0, 0.0};
  for (const Curve* curve : sound) {
    std::vector<double> body;
    for (std::size_t k = 0; k < curve->y.size(); ++k) {
      // A spike near a tip would flatten the rest of the panel, so only stations within anglebody
      // of the half span count; without a usable half span all of them do.
      if (!(h > 0.0) || std::abs(curve->y[k]) <= anglebody * h) body.push_back(curve->ccl[k]);
    }
    widen(r, body);
  }
  // A range of -0.02 to 0.08 gets a margin of 0.01 and becomes -0.03 to 0.09. The floor of 1e-12
  // leaves the range a width even when all angles are zero, since niceticks would otherwise return
  // a single tick.
  const double margin = 0.1 * std::max(r.high - r.low, 1e-12);
  return {r.low < 0.0 ? r.low - margin : r.low, r.high + margin};
}

// Where the curves leave the panel: the station nearest the root at which
// one of them lies outside the range, and the farthest value they reach.
struct Cut {
  bool cut = false;
  double from = 0.0;     // |y| from which on a curve leaves the panel
  double farthest = 0.0;  // the value farthest outside
};

// A value on the edge counts as inside. With a range of 0 to 0.1, values of 0.12 at |y| = 4.8 and
// 0.3 at 4.9 give from = 4.8 and farthest = 0.3; the two need not come from the same station or
// curve.
Cut anglecut(std::span<const Curve* const> curves, Range r) {
  Cut c;
  double worst = 0.0;
  for (const Curve* curve : curves) {
    for (std::size_t k = 0; k < curve->y.size(); ++k) {
      const double v = curve->ccl[k];
      if (!std::isfinite(v) || (v >= r.low && v <= r.high)) continue;
      const double outside = v < r.low ? r.low - v : v - r.high;
      if (!c.cut || std::abs(curve->y[k]) < c.from) c.from = std::abs(curve->y[k]);
      if (outside > worst) {
        worst = outside;
        c.farthest = v;
      }
      c.cut = true;
    }
  }
  return c;
}

void widen(Range& r, std::span<const double> values) {
  for (double v : values) {
    // Not-a-number or an infinity would spoil the axis. The range only grows, so a start at 0 to 0
    // keeps zero in view.
    if (!std::isfinite(v)) continue;
    r.low = std::min(r.low, v);
    r.high = std::max(r.high, v);
  }
}

// The loads shown: zero, the deck's points, the sound series, the ellipse and
// the least-drag loading. The single-precision series may run wild and is
// clipped instead.
Range loadrange(const vortlin::DeckRecord& deck, const Curve& precise, const Curve& ellipse,
                const Curve& bending) {
  Range r{0.0, 0.0};
  const std::vector<double> points(deck.ccl.begin(), deck.ccl.end());
  widen(r, points);
  widen(r, precise.ccl);
  widen(r, ellipse.ccl);
  widen(r, bending.ccl);
  if (r.high <= r.low) r.high = r.low + 1.0;
  const double margin = 0.05 * (r.high - r.low);
  // The low end gets a margin only when some load is negative, so that an axis starting at zero
  // stays there.
  return {r.low < 0.0 ? r.low - margin : r.low, r.high + margin};
}

// The curve in the picture's coordinates. Far values are held near the
// plot, which clips them; a value that is not finite stays not-a-number
// instead of being held at the edge, so that the path breaks there.
Curve picturepoints(const Curve& curve, const Frame& f) {
  Curve points;
  for (std::size_t k = 0; k < curve.y.size(); ++k) {
    const bool finite = std::isfinite(curve.ccl[k]) && std::isfinite(curve.y[k]);
    points.y.push_back(finite ? f.px(curve.y[k]) : notanumber);
    // Held within one panel height of the plot: a loading frame from 90 to 470 keeps points
    // between -290 and 850. The line still runs visibly out of the panel, and the coordinates stay
    // short enough for the buffer in number.
    points.ccl.push_back(
        finite ? std::clamp(f.py(curve.ccl[k]), f.top - f.height, f.bottom() + f.height)
               : notanumber);
  }
  return points;
}

// clip must be an id that opening defines, plotarea for the upper panel or anglearea for the
// lower; with the wrong one the curve would be cut to the other panel's rectangle.
std::string pathelement(const char* id, const Curve& curve, const Frame& f, const char* style,
                        const char* clip = "plotarea") {
  const Curve points = picturepoints(curve, f);
  return "<path id=\"" + std::string(id) + "\" d=\"" + pathdata(points.y, points.ccl) +
         "\" fill=\"none\" clip-path=\"url(#" + clip + ")\" " + style + "/>\n";
}

std::string line(double x1, double y1, double x2, double y2, const char* style) {
  return "<line x1=\"" + number(x1) + "\" y1=\"" + number(y1) + "\" x2=\"" + number(x2) +
         "\" y2=\"" + number(y2) + "\" " + style + "/>\n";
}

std::string text(double x, double y, std::string_view content, const char* attributes) {
  return "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" " + attributes + ">" +
         escaped(content) + "</text>\n";
}

std::string ticklabel(double value, double step) {
  if (std::abs(value) < step * 1e-9) value = 0.0;  // no "-0" or "1e-17"
  return number(value, "%g");
}

std::string xaxis(const Frame& f, std::span<const double> ticks, const char* id, bool labelled) {
  std::string out = "<g id=\"" + std::string(id) + "\" font-size=\"13\" text-anchor=\"middle\">\n";
  const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : 1.0;
  for (double t : ticks) {
    const double x = f.px(t);
    out += line(x, f.top, x, f.bottom(), "stroke=\"#e4e4e4\"");
    out += line(x, f.bottom(), x, f.bottom() + 6, "stroke=\"black\"");
    out += text(x, f.bottom() + 22, ticklabel(t, step), "");
  }
  out += line(f.left, f.bottom(), f.right(), f.bottom(), "stroke=\"black\"");
  if (labelled) {
    out += text(f.left + f.width / 2, f.bottom() + 48, "y (spanwise station)", "font-size=\"15\"");
  }
  return out + "</g>\n";
}

std::string yaxis(const Frame& f, std::span<const double> ticks, const char* id,
                  std::string_view label) {
  std::string out = "<g id=\"" + std::string(id) + "\" font-size=\"13\" text-anchor=\"end\">\n";
  const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : 1.0;
  for (double t : ticks) {
    const double y = f.py(t);
    // The exact comparison finds the zero line because niceticks makes each tick a whole number
    // times the step, which is exactly 0 for k = 0.
    out += line(f.left, y, f.right(), y, t == 0.0 ? "stroke=\"#b0b0b0\"" : "stroke=\"#e4e4e4\"");
    out += line(f.left - 6, y, f.left, y, "stroke=\"black\"");
    out += text(f.left - 10, y + 4.5, ticklabel(t, step), "");
  }
  out += line(f.left, f.top, f.left, f.bottom(), "stroke=\"black\"");
  const double cx = f.left - 62, cy = f.top + f.height / 2;
  // The rotation is about the text's own anchor, so the label stays centred on the panel's height
  // while it reads upwards.
  out += "<text x=\"" + number(cx) + "\" y=\"" + number(cy) +
         "\" font-size=\"15\" text-anchor=\"middle\" transform=\"rotate(-90 " + number(cx) + " " +
         number(cy) + ")\">" + escaped(label) + "</text>\n";
  return out + "</g>\n";
}

// The circles are not clipped; they stay inside because spanrange and loadrange take in every
// finite deck point.
std::string deckpoints(const vortlin::DeckRecord& deck, const Frame& f) {
  std::string out = "<g id=\"" + std::string(deckpointsid) + "\" fill=\"black\">\n";
  for (std::size_t i = 0; i < deck.y.size() && i < deck.ccl.size(); ++i) {
    if (!std::isfinite(deck.y[i]) || !std::isfinite(deck.ccl[i])) continue;
    out += "<circle cx=\"" + number(f.px(deck.y[i])) + "\" cy=\"" + number(f.py(deck.ccl[i])) +
           "\" r=\"3.5\"/>\n";
  }
  return out + "</g>\n";
}

constexpr const char* doublestyle = "stroke=\"#1f5fbf\" stroke-width=\"2.2\"";
constexpr const char* singlestyle =
    "stroke=\"#e0701a\" stroke-width=\"1.6\" stroke-dasharray=\"7 4\"";
constexpr const char* ellipsestyle =
    "stroke=\"#3a9a3a\" stroke-width=\"1.4\" stroke-dasharray=\"2 3\"";
constexpr const char* loadingstyle = "stroke=\"#111111\" stroke-width=\"1.2\"";
constexpr const char* bendingstyle =
    "stroke=\"#8e3aa8\" stroke-width=\"1.8\" stroke-dasharray=\"0.5 3.5\" "
    "stroke-linecap=\"round\"";

// Three rows of two entries under the axis label, clear of every curve.
std::string legend(const Frame& f) {
  std::string out = "<g id=\"legend\" font-size=\"13\">\n";
  struct Entry {
    const char* label;
    const char* style;  // null: the point marker
  };
  const Entry entries[] = {{"deck points", nullptr},
                           {"series, double precision", doublestyle},
                           {"series, single precision (the report's)", singlestyle},
                           {"elliptic loading of the same CL", ellipsestyle},
                           {"least drag, same CL and root bending moment", bendingstyle},
                           {"the loading's own series", loadingstyle}};
  for (std::size_t k = 0; k < std::size(entries); ++k) {
    // Even entries go left and odd ones right, two to a row: k = 3 is at x = 90 + 20 + 380.8 and y
    // = bottom + 102.
    const double x = f.left + 20 + (k % 2 == 0 ? 0.0 : 0.56 * f.width);
    const double y = f.bottom() + 80 + 22.0 * static_cast<double>(k / 2);
    if (entries[k].style == nullptr) {
      out += "<circle cx=\"" + number(x + 16) + "\" cy=\"" + number(y - 4) + "\" r=\"3.5\"/>\n";
    } else {
      out += line(x, y - 4, x + 32, y - 4, entries[k].style);
    }
    out += text(x + 42, y, entries[k].label, "");
  }
  return out + "</g>\n";
}

// The verdict, one reason to a line.
std::vector<std::string> verdictlines(const Verdict& verdict) {
  // Without reasons there is one line; with two reasons there are three, which puts the top of the
  // loading at 72 + 54 = 126.
  if (verdict.reasons.empty()) return {"verdict: " + verdicttext(verdict)};
  std::vector<std::string> lines{"verdict: do not trust the report:"};
  for (const Reason& reason : verdict.reasons) lines.push_back(reasontext(reason));
  return lines;
}

std::string heading(const vortlin::DeckRecord& deck, const Comparison& c,
                    std::span<const std::string> verdict) {
  std::string title = displaytitle(deck);
  if (title.empty()) title = "(no title)";
  const double middle = Frame::picturewidth / 2;
  std::string out =
      text(middle, 30, title, "font-size=\"18\" font-weight=\"bold\" text-anchor=\"middle\"");
  auto values = [](double cl, double cd) {
    return "CL " + reportdigits(static_cast<float>(cl)) + ", CD " +
           reportdigits(static_cast<float>(cd));
  };
  const std::string results = "the report: " + values(c.single.cl, c.single.cd) +
                              "; double precision: " + values(c.precise.cl, c.precise.cdi) +
                              (c.exact.certified ? "" : " (not certified)") +
                              "; the loading: " + values(c.loading.cl, c.loading.cd);
  out += text(middle, 52, results, "font-size=\"13\" text-anchor=\"middle\"");
  const char* style = c.verdict.agree ? "font-size=\"13\" text-anchor=\"middle\""
                                      : "font-size=\"13\" text-anchor=\"middle\" fill=\"#b00000\"";
  // Baselines are 18 apart from 72 on. The last one lies 18 above the panel, because
  // Frame::loading was given the count of these same lines.
  for (std::size_t k = 0; k < verdict.size(); ++k) {
    out += text(middle, Frame::headinglines + Frame::lineheight * static_cast<double>(k),
                verdict[k], style);
  }
  return out;
}

// Where the induced angle leaves its panel, said in the panel's corner.
std::string cutnote(const Cut& cut, const Frame& a) {
  if (!cut.cut) return {};
  const std::string note = "cut at the panel's edge beyond |y| = " + number(cut.from, "%.3g") +
                           " (the curves reach " + number(cut.farthest, "%.3g") + " rad)";
  return "<text id=\"" + std::string(anglecutid) + "\" x=\"" + number(a.right() - 6) +
         "\" y=\"" + number(a.top + 16) + "\" font-size=\"12\" text-anchor=\"end\" " +
         "fill=\"#505050\">" + escaped(note) + "</text>\n";
}

std::vector<double> ticksinside(Range r, const std::vector<double>& ticks) {
  // Ticks from niceticks can reach past the range: 0 to 4.7 with count 10 gives 0 to 5 by 0.5, and
  // 5 is dropped here. The slack keeps a tick that only rounding has pushed past an end.
  const double slack = 1e-9 * (r.high - r.low);
  std::vector<double> inside;
  for (double t : ticks) {
    if (t >= r.low - slack && t <= r.high + slack) inside.push_back(t);
  }
  return inside;
}

// The document's start: size, title and the clip of the plot area.
std::string clip(const char* id, const Frame& f) {
  return "<clipPath id=\"" + std::string(id) + "\"><rect x=\"" + number(f.left) + "\" y=\"" +
         number(f.top) + "\" width=\"" + number(f.width) + "\" height=\"" + number(f.height) +
         "\"/></clipPath>";
}

// lowest is the bottom panel: it sets the picture's height as well as the second clip, so both
// frames have to be placed before this is called.
std::string opening(const Frame& f, const Frame& lowest, std::string_view title) {
  const std::string width = number(Frame::picturewidth, "%.0f");
  const std::string height = number(lowest.pictureheight(), "%.0f");
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
         width + "\" height=\"" + height + "\" viewBox=\"0 0 " + width + " " + height +
         "\" font-family=\"DejaVu Sans, Arial, sans-serif\">\n" + "<title>" + escaped(title) +
         "</title>\n" + "<defs>" + clip("plotarea", f) + clip("anglearea", lowest) + "</defs>\n";
}

}  // namespace

std::string escaped(std::string_view text) {
  std::string out;
  for (char ch : text) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      // Bytes from 0x80 up pass through, which keeps UTF-8 letters whole; without the cast they
      // would be negative where char is signed and get dropped. Line breaks are dropped too.
      default:
        // Control characters are not allowed in XML text.
        if (static_cast<unsigned char>(ch) >= 0x20 || ch == '\t') out.push_back(ch);
    }
  }
  return out;
}

std::string pathdata(std::span<const double> x, std::span<const double> y) {
  std::string d;
  bool drawing = false;
  for (std::size_t k = 0; k < x.size() && k < y.size(); ++k) {
    if (!std::isfinite(x[k]) || !std::isfinite(y[k])) {
      drawing = false;
      continue;
    }
    d += drawing ? " L" : (d.empty() ? "M" : " M");
    d += number(x[k]) + " " + number(y[k]);
    drawing = true;
  }
  return d;
}

// The ticks enclose the range: 0 to 0.83 with count 6 has raw = 0.138 and magnitude 0.1, so the
// step is 0.2 and the ticks run from 0 to 1. count is a target, not the number returned.
std::vector<double> niceticks(double low, double high, int count) {
  // Such a range yields a single tick, so a caller that takes front and back as axis limits must
  // pass a finite high above low.
  if (!(high > low) || !std::isfinite(high - low) || count < 1) return {low};
  const double raw = (high - low) / count;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  double step = 10.0 * magnitude;
  for (double m : {1.0, 2.0, 5.0}) {
    if (m * magnitude >= raw * (1 - 1e-12)) {
      step = m * magnitude;
      break;
    }
  }
  std::vector<double> ticks;
  // Keeps an end that already is a tick from gaining another beyond it: 0.6 / 0.2 comes out just
  // below 3, and floor alone would give 2.
  const double first = std::floor(low / step + 1e-9);
  const double last = std::ceil(high / step - 1e-9);
  for (double k = first; k <= last; k += 1.0) ticks.push_back(k * step);
  return ticks;
}

std::string loadingsvg(const vortlin::DeckRecord& deck, const Comparison& c) {
  // Comes first because the number of lines decides where both panels sit.
  const std::vector<std::string> verdict = verdictlines(c.verdict);
  Frame f = Frame::loading(verdict.size());
  f.x = spanrange(deck);
  const std::vector<double> stations = drawingstations(f.x, halfspan(deck));
  const std::vector<double> singlecoeff(c.single.coeff.begin(), c.single.coeff.end());
  const Curve precise = seriescurve(stations, c.precise.coeff, deck);
  const Curve single = seriescurve(stations, singlecoeff, deck);
  const Curve ellipse = ellipsecurve(stations, c.precise.cl, deck);
  const Curve bending = seriescurve(stations, c.bending.coeff, deck);
  const Curve loadingcurve = seriescurve(stations, c.loading.seriescoeff, deck);

  // The station axis ends where the span does, the load axis at a tick.
  const std::vector<double> xticks = ticksinside(f.x, niceticks(f.x.low, f.x.high, 10));
  const Range loads = loadrange(deck, precise, ellipse, bending);
  const std::vector<double> yticks = niceticks(loads.low, loads.high, 6);
  // The ticks reach at least as far as the loads, so the outermost ones become the axis ends, and
  // py can be used from here on.
  f.y = {yticks.front(), yticks.back()};

  // The induced angle of the fits and of the loading's series on the same
  // stations, scaled to the body of the sound curve; the tips' spikes and
  // the wavering single-precision one are clipped.
  Frame a = Frame::angle(f);
  a.x = f.x;
  const Curve preciseangle = anglecurve(stations, c.precise.coeff, deck);
  const Curve singleangle = anglecurve(stations, singlecoeff, deck);
  const Curve loadingangle = anglecurve(stations, c.loading.seriescoeff, deck);
  std::vector<const Curve*> sound;
  if (!c.loading.seriescoeff.empty()) sound.push_back(&loadingangle);
  // The list never ends up empty: an uncertified double-precision curve is used only when the
  // loading has no series. The single-precision curve is left out, so it can neither stretch the
  // axis nor cause the note about the cut.
  if (c.exact.certified || sound.empty()) sound.push_back(&preciseangle);
  const Range angles = anglerange(sound, halfspan(deck));
  const std::vector<double> aticks = niceticks(angles.low, angles.high, 4);
  a.y = {aticks.front(), aticks.back()};
  const Cut cut = anglecut(sound, a.y);

  std::string svg = opening(f, a, displaytitle(deck));
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg += heading(deck, c, verdict);
  svg += xaxis(f, xticks, "x-axis", false);
  svg += yaxis(f, yticks, "y-axis", "ccl (chord times section lift coefficient)");
  // Later elements paint over earlier ones, so the grid lies under the curves, the loading's own
  // series over the other curves and the deck's points on top.
  svg += pathelement(ellipticid, ellipse, f, ellipsestyle);
  svg += pathelement(bendingid, bending, f, bendingstyle);
  svg += pathelement(singleseriesid, single, f, singlestyle);
  svg += pathelement(doubleseriesid, precise, f, doublestyle);
  svg += pathelement(loadingseriesid, loadingcurve, f, loadingstyle);
  svg += deckpoints(deck, f);
  svg += xaxis(a, xticks, "angle-x-axis", true);
  svg += yaxis(a, aticks, "angle-y-axis", "induced angle (rad)");
  svg += pathelement(singleangleid, singleangle, a, singlestyle, "anglearea");
  svg += pathelement(doubleangleid, preciseangle, a, doublestyle, "anglearea");
  svg += pathelement(loadingangleid, loadingangle, a, loadingstyle, "anglearea");
  svg += cutnote(cut, a);
  svg += legend(a);
  return svg + "</svg>\n";
}

}  // namespace vortlincheck
