/*
 * Draws a solved wing as one SVG text of three panels stacked over a common spanwise axis: the
 * planform, the loading beside an elliptic one, and the section lift coefficient. wingsvg()
 * samples the first solution at the stations from stationsdrawn(), sizes the panels from the data
 * with rangeof(), and then appends frames, curves and legend in painting order, later elements
 * covering earlier ones. A Panel carries the mapping from data to picture coordinates that the
 * drawing helpers share. A curve drawn by path() needs a clip rectangle made by clip() under the
 * same id.
 */
#include "wingtool/planformplot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <span>
#include <string_view>
#include <vector>

#include "check/loadingplot.hpp"
#include "vortlin/precisefit.hpp"

namespace vortlinwingtool {

namespace {

// Both mappings of Panel divide by high - low, so the two must differ.
struct Range {
  double low = 0.0;
  double high = 1.0;
};

// A panel of the picture and the data ranges it shows.
struct Panel {
  // The horizontal layout is the same for all panels: data run from 90 to 770 in a picture 800
  // wide, with the left margin holding tick labels and the axis label.
  static constexpr double picturewidth = 800.0;
  static constexpr double left = 90.0;
  static constexpr double width = 680.0;
  double top = 0.0;
  double height = 0.0;
  Range x;
  Range y;
  double px(double value) const { return left + (value - x.low) / (x.high - x.low) * width; }
  // SVG's y grows downwards, so the high end of the range maps to top and the low end to top +
  // height.
  double py(double value) const { return top + (y.high - value) / (y.high - y.low) * height; }
  double bottom() const { return top + height; }
  double right() const { return left + width; }
};

// Two decimals suit picture coordinates. The format must take exactly one double, and a result
// longer than 47 characters is cut rather than written past the buffer.
std::string number(double value, const char* format = "%.2f") {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string line(double x1, double y1, double x2, double y2, std::string_view style) {
  return "<line x1=\"" + number(x1) + "\" y1=\"" + number(y1) + "\" x2=\"" + number(x2) +
         "\" y2=\"" + number(y2) + "\" " + std::string(style) + "/>\n";
}

// The content is escaped, so titles and control names may hold markup characters. The attributes
// go in as they are and must already be valid SVG.
std::string text(double x, double y, std::string_view content, std::string_view attributes) {
  return "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" " + std::string(attributes) +
         ">" + vortlincheck::escaped(content) + "</text>\n";
}

std::string ticklabel(double value, double step) {
  if (std::abs(value) < step * 1e-9) value = 0.0;  // no "-0" or "1e-17"
  return number(value, "%g");
}

std::vector<double> ticksinside(Range r, const std::vector<double>& ticks) {
  // The slack keeps a tick that rounding has put just beyond an end of the range, such as
  // 1.0000000000000002 for a range ending at 1.
  const double slack = 1e-9 * (r.high - r.low);
  std::vector<double> inside;
  for (double t : ticks) {
    if (t >= r.low - slack && t <= r.high + slack) inside.push_back(t);
  }
  return inside;
}

// The panel's frame: grid, ticks with labels, the axis label on the left,
// and the spanwise axis label under the lowest panel.
std::string axes(const Panel& p, std::string_view label, bool spanlabel) {
  std::string out = "<g font-size=\"13\">\n";
  const std::vector<double> xticks = ticksinside(p.x, vortlincheck::niceticks(p.x.low, p.x.high, 8));
  const std::vector<double> yticks = ticksinside(p.y, vortlincheck::niceticks(p.y.low, p.y.high, 5));
  // The step serves ticklabel() as the measure of what counts as zero. With fewer than two ticks
  // there is no spacing to take, so 1 stands in.
  const double xstep = xticks.size() > 1 ? xticks[1] - xticks[0] : 1.0;
  const double ystep = yticks.size() > 1 ? yticks[1] - yticks[0] : 1.0;
  for (double t : xticks) {
    out += line(p.px(t), p.top, p.px(t), p.bottom(), "stroke=\"#e4e4e4\"");
    out += text(p.px(t), p.bottom() + 18, ticklabel(t, xstep), "text-anchor=\"middle\"");
  }
  for (double t : yticks) {
    out += line(p.left, p.py(t), p.right(), p.py(t),
                t == 0.0 ? "stroke=\"#b0b0b0\"" : "stroke=\"#e4e4e4\"");
    out += text(p.left - 8, p.py(t) + 4.5, ticklabel(t, ystep), "text-anchor=\"end\"");
  }
  // The frame comes after the grid lines so that it is painted over their ends.
  out += "<rect x=\"" + number(p.left) + "\" y=\"" + number(p.top) + "\" width=\"" +
         number(p.width) + "\" height=\"" + number(p.height) +
         "\" fill=\"none\" stroke=\"black\"/>\n";
  // The rotation turns the label about its own anchor point, so it stays centred on the panel's
  // height and reads upwards.
  const double cx = p.left - 58, cy = p.top + p.height / 2;
  out += "<text x=\"" + number(cx) + "\" y=\"" + number(cy) +
         "\" font-size=\"14\" text-anchor=\"middle\" transform=\"rotate(-90 " + number(cx) + " " +
         number(cy) + ")\">" + vortlincheck::escaped(label) + "</text>\n";
  if (spanlabel) {
    out += text(p.left + p.width / 2, p.bottom() + 40, "y (spanwise station)",
                "font-size=\"14\" text-anchor=\"middle\"");
  }
  return out + "</g>\n";
}

// x and y are paired by index, so y needs at least as many values as x. The clip reference is
// built from id, and a clipPath with that name must be in the picture's defs.
std::string path(const char* id, const Panel& p, std::span<const double> x,
                 std::span<const double> y, std::string_view style) {
  std::vector<double> px, py;
  for (std::size_t k = 0; k < x.size(); ++k) {
    const bool finite = std::isfinite(x[k]) && std::isfinite(y[k]);
    px.push_back(finite ? p.px(x[k]) : std::nan(""));
    // Points far outside are pulled to within one panel height of the frame, which keeps the
    // coordinates small; the clip hides what still lies outside. A panel from 200 to 460 thus
    // allows -60 to 720.
    py.push_back(finite ? std::clamp(p.py(y[k]), p.top - p.height, p.bottom() + p.height)
                        : std::nan(""));
  }
  return "<path id=\"" + std::string(id) + "\" d=\"" + vortlincheck::pathdata(px, py) +
         "\" fill=\"none\" clip-path=\"url(#" + id + "-clip)\" " + std::string(style) + "/>\n";
}

std::string clip(const char* id, const Panel& p) {
  return "<clipPath id=\"" + std::string(id) + "-clip\"><rect x=\"" + number(p.left) +
         "\" y=\"" + number(p.top) + "\" width=\"" + number(p.width) + "\" height=\"" +
         number(p.height) + "\"/></clipPath>";
}

// The stations drawn: evenly spaced in the spanwise angle over the wing's
// stations, and both sides of each jump.
std::vector<double> stationsdrawn(const vortlinwing::Wing& wing) {
  // With y = h cos(angle), equal steps of the angle crowd the points towards the tips. A symmetric
  // wing runs from angle 0 at the tip to pi/2 at the root, an asymmetric one from 0 to pi. The
  // clamp keeps a quotient rounded past 1 from making acos return NaN.
  const double h = wing.span / 2;
  const double first = std::acos(std::clamp(wing.y.back() / h, -1.0, 1.0));
  const double last = std::acos(std::clamp(wing.y.front() / h, -1.0, 1.0));
  std::vector<double> y;
  for (int k = 0; k < drawingstations; ++k) {
    y.push_back(h * std::cos(first + (last - first) * k / (drawingstations - 1)));
  }
  // A jump is a station given twice, where one sample could show just one of the two values. For a
  // span of 10 and a jump at 2 the samples lie at 1.999999 and 2.000001, so the curve drops almost
  // vertically.
  const double side = 1e-7 * wing.span;
  for (std::size_t k = 0; k + 1 < wing.y.size(); ++k) {
    if (wing.y[k] != wing.y[k + 1]) continue;
    y.push_back(wing.y[k] - side);
    y.push_back(wing.y[k] + side);
  }
  // The angles yield y from the tip inwards and the jump samples come last, so the points must be
  // sorted before a curve can join them in order.
  std::sort(y.begin(), y.end());
  return y;
}

// With withzero the range starts as 0 to 0 and can only grow; otherwise the first finite value
// replaces it. Non-finite values are skipped, so a single one cannot spoil the scale.
Range rangeof(std::span<const double> values, bool withzero) {
  Range r{0.0, 0.0};
  bool seen = withzero;
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    r.low = seen ? std::min(r.low, v) : v;
    r.high = seen ? std::max(r.high, v) : v;
    seen = true;
  }
  // Equal values, or none that is finite, would give a range of no width and a division by zero in
  // Panel, so it is widened by 1 on both sides.
  if (!(r.high > r.low)) r = {r.low - 1.0, r.low + 1.0};
  const double margin = 0.06 * (r.high - r.low);
  // The lower margin is left out when nothing is negative, so that zero sits on the panel's bottom
  // edge: 0 to 0.5 becomes 0 to 0.53, while -0.1 to 0.5 becomes -0.136 to 0.536.
  return {r.low < 0.0 ? r.low - margin : r.low, r.high + margin};
}

// The planform with the leading edge a quarter chord ahead of a straight
// line and the trailing edge three quarters behind it, nose up; the
// controls over the rear quarter of the chord.
std::string planform(const WingResults& r, const Panel& p) {
  const vortlinwing::Wing& wing = r.file.wing;
  std::string points;
  for (std::size_t k = 0; k < wing.y.size(); ++k) {
    points += number(p.px(wing.y[k])) + "," + number(p.py(0.25 * wing.chord[k])) + " ";
  }
  // The trailing edge is walked backwards so that the outline closes without crossing itself. The
  // decrement inside the condition lets the unsigned index reach 0 without wrapping round in the
  // body.
  for (std::size_t k = wing.y.size(); k-- > 0;) {
    points += number(p.px(wing.y[k])) + "," + number(p.py(-0.75 * wing.chord[k])) + " ";
  }
  std::string out = "<polygon id=\"" + std::string(planformid) + "\" points=\"" + points +
                    "\" fill=\"#dce6f4\" stroke=\"#1f5fbf\" stroke-width=\"1.5\"/>\n";
  for (std::size_t c = 0; c < wing.controls.size(); ++c) {
    std::string surface;
    std::vector<std::size_t> on;
    for (std::size_t k = 0; k < wing.y.size(); ++k) {
      // A control's extent is taken from the stations where its table is not zero; the polygon
      // then runs out along half chord and back along the trailing edge.
      if (wing.controls[c].alpha0perdegree[k] != 0.0) on.push_back(k);
    }
    for (std::size_t k : on) {
      surface += number(p.px(wing.y[k])) + "," + number(p.py(-0.5 * wing.chord[k])) + " ";
    }
    for (std::size_t j = on.size(); j-- > 0;) {
      surface += number(p.px(wing.y[on[j]])) + "," + number(p.py(-0.75 * wing.chord[on[j]])) + " ";
    }
    out += "<polygon id=\"control-" + std::to_string(c + 1) + "\" points=\"" + surface +
           "\" fill=\"#f2c48d\" stroke=\"#c0701a\"/>\n";
    // The label uses the range given in the wing file, so ranges must hold an entry for each
    // control, in the same order.
    const double middle = (r.file.ranges[c].from + r.file.ranges[c].to) / 2;
    out += text(p.px(middle), p.bottom() - 6, wing.controls[c].name,
                "font-size=\"12\" text-anchor=\"middle\" fill=\"#804000\"");
  }
  return out;
}

}  // namespace

// At least one solution must be present, since the first is drawn without a test; main() ensures
// this by refusing an empty list of angles.
std::string wingsvg(const WingResults& r, const vortlinwing::WingSystem& system) {
  const vortlinwing::Wing& wing = r.file.wing;
  const vortlinwing::Solution& s = r.solutions.front();
  const std::vector<double> y = stationsdrawn(wing);
  const vortlinwing::Distribution d = system.distribution(s, y);
  std::vector<double> ellipse;
  for (double station : y) {
    ellipse.push_back(vortlinprecise::ellipticloading(s.cl, wing.span, s.area, station));
  }

  const Range span{wing.y.front(), wing.y.back()};
  // The planform drawn to the spanwise scale where it fits in 200 points.
  const double largestchord = *std::max_element(wing.chord.begin(), wing.chord.end());
  const double scale = Panel::width / (span.high - span.low);
  // The panel spans 1.2 chords in height, so this value gives both directions the same scale. A
  // symmetric wing of span 10 and chord 1 has 136 points per unit and a height of 163.2; a chord
  // of 2 would need 326.4 and is squashed to 200, and a very slender wing is stretched to 60.
  const double planformheight = std::clamp(1.2 * largestchord * scale, 60.0, 200.0);
  Panel shape{90.0, planformheight, span, {-0.9 * largestchord, 0.3 * largestchord}};
  // Both loadings share one vertical range, otherwise they could not be compared by eye.
  std::vector<double> both = d.ccl;
  both.insert(both.end(), ellipse.begin(), ellipse.end());
  Panel loading{shape.bottom() + 40.0, 260.0, span, rangeof(both, true)};
  // The limit is added to a copy, so that its line falls inside the panel while d.sectioncl keeps
  // to the sampled stations.
  std::vector<double> cl = d.sectioncl;
  if (r.file.clmax) cl.push_back(*r.file.clmax);
  Panel section{loading.bottom() + 40.0, 220.0, span, rangeof(cl, true)};
  // The 110 points below the last panel hold the tick labels, the spanwise label at 40 and the
  // legend at 72.
  const double height = section.bottom() + 110.0;

  const std::string width = number(Panel::picturewidth, "%.0f");
  const std::string tall = number(height, "%.0f");
  std::string title = r.file.title.empty() ? r.name : r.file.title;
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" + tall +
      "\" viewBox=\"0 0 " + width + " " + tall +
      "\" font-family=\"DejaVu Sans, Arial, sans-serif\">\n<title>" +
      vortlincheck::escaped(title) + "</title>\n<defs>" + clip(loadingid, loading) +
      clip(ellipticid, loading) + clip(sectionclid, section) + clip(clmaxid, section) +
      "</defs>\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  const double middle = Panel::picturewidth / 2;
  out += text(middle, 30, title, "font-size=\"18\" font-weight=\"bold\" text-anchor=\"middle\"");
  // snprintf cuts the text to the buffer if the figures are extraordinarily long.
  char results[200];
  std::snprintf(results, sizeof results, "alpha %.3f deg: CL %.5f, CDi %.7f, e %.5f", s.alpha,
                s.cl, s.cdi, s.e);
  out += text(middle, 54, results, "font-size=\"13\" text-anchor=\"middle\"");

  out += axes(shape, "chord", false) + planform(r, shape);
  out += axes(loading, "ccl", false);
  // The elliptic loading is drawn first, so the wing's own curve lies on top where the two
  // coincide.
  out += path(ellipticid, loading, y, ellipse,
              "stroke=\"#3a9a3a\" stroke-width=\"1.4\" stroke-dasharray=\"4 3\"");
  out += path(loadingid, loading, y, d.ccl, "stroke=\"#1f5fbf\" stroke-width=\"2.2\"");
  out += axes(section, "section cl", true);
  out += path(sectionclid, section, y, d.sectioncl, "stroke=\"#b0306a\" stroke-width=\"2\"");
  if (r.file.clmax) {
    // Two points suffice for a level line from one end of the drawn span to the other.
    const std::vector<double> ends{span.low, span.high}, level(2, *r.file.clmax);
    out += path(clmaxid, section, ends, level,
                "stroke=\"#606060\" stroke-width=\"1\" stroke-dasharray=\"6 4\"");
  }
  // The legend repeats the stroke styles given to path() above, so a change of colour or dash must
  // be made in both places.
  const double legend = section.bottom() + 72;
  out += line(Panel::left + 20, legend - 4, Panel::left + 52, legend - 4,
              "stroke=\"#1f5fbf\" stroke-width=\"2.2\"");
  out += text(Panel::left + 60, legend, "the loading", "font-size=\"13\"");
  out += line(Panel::left + 220, legend - 4, Panel::left + 252, legend - 4,
              "stroke=\"#3a9a3a\" stroke-width=\"1.4\" stroke-dasharray=\"4 3\"");
  out += text(Panel::left + 260, legend, "elliptic loading of the same CL", "font-size=\"13\"");
  return out + "</svg>\n";
}

}  // namespace vortlinwingtool
