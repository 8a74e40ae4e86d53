/*
 * Turns a finished comparison into a text table for people, a JSON object for scripts and a CSV
 * summary row. The table is one string built from top to bottom by the row helpers, while the JSON
 * is an ordered tree whose keys come out in the order they are inserted here. resultjson is
 * resultobject followed by jsontext, and the CSV row takes its numbers from the same JSON helpers,
 * so both write a value with the same digits. No fit or verdict is made here: the numbers are read
 * from the Comparison, and the sentences come from verdicttext and advicetext.
 */
#include "check/checkreport.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <span>

#include "check/advice.hpp"
#include "records/records.hpp"
#include "vortlin/series.hpp"

namespace vortlincheck {

namespace {

using json = nlohmann::ordered_json;

// Condition numbers, misses and relative differences: four significant
// digits in exponent form.
constexpr int tabledecimals = 3;

// The columns are 22, 18, 20 and 14 wide, the label flush left and the others flush right. A width
// is a minimum: a longer text is not shortened to it but pushes the columns after it to the right.
std::string row(std::string_view label, std::string_view single, std::string_view precise,
                std::string_view loading = {}) {
  char line[160];
  // A string_view need not end in a null character, so each text goes in with its length as the
  // precision. snprintf cuts a line that would not fit the buffer.
  std::snprintf(line, sizeof line, "%-22.*s%18.*s%20.*s%14.*s", static_cast<int>(label.size()),
                label.data(), static_cast<int>(single.size()), single.data(),
                static_cast<int>(precise.size()), precise.data(),
                static_cast<int>(loading.size()), loading.data());
  std::string text = line;
  // On a line of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // line is erased.
  text.erase(text.find_last_not_of(' ') + 1);  // an empty last column leaves no blanks
  return text + "\n";
}

// The moment rows use this with the right half in the single column and the left half in the
// precise one, so there the parameter names do not describe the values.
std::string fixedrow(std::string_view label, double single, double precise) {
  return row(label, reportdigits(static_cast<float>(single)),
             reportdigits(static_cast<float>(precise)));
}

// A row of the three columns; the double-precision value in parentheses
// where the fit is not certified.
std::string resultrow(std::string_view label, double single, double precise, bool certified,
                      double loading) {
  // Narrowed to float like the single-precision value, so that both columns are rounded by the
  // same steps and can be compared digit by digit.
  const std::string exact = reportdigits(static_cast<float>(precise));
  return row(label, reportdigits(static_cast<float>(single)),
             certified ? exact : "(" + exact + ")", reportdigits(static_cast<float>(loading)));
}

// The range stands in the last column, where a text wider than 14 characters displaces nothing.
std::string intervalrow(std::string_view label, vortlinprecise::Interval interval) {
  return row(label, "", "",
             reportdigits(static_cast<float>(interval.lo)) + " to " +
                 reportdigits(static_cast<float>(interval.hi)));
}

// Why the double-precision column is in parentheses.
std::string uncertifiednote(const Comparison& c) {
  // Empty for a certified fit, so the table can append the note without a test of its own.
  if (c.exact.certified) return {};
  // A series that misses a load is told first; the uncertainty is given as the reason only when
  // the loads are met.
  if (!c.exact.passes) {
    return "(double precision) not certified: its series misses a load by " +
           scientific(c.precise.largestresidual, tabledecimals) + "\n";
  }
  return "(double precision) not certified: condition times double rounding is " +
         scientific(c.exact.uncertainty, tabledecimals) + "\n";
}

std::string momentrows(const vortlin::DeckRecord& deck, const vortlinprecise::Moments& m) {
  std::string out = "\n";  // appended, not "\n" + row(): g++ 12 at -O3 warns falsely on that
  out += row("moments (double)", "right half", "left half");
  out += fixedrow("centre of lift", m.rightcentre, m.leftcentre);
  out += fixedrow("root bending moment", m.rightbending, m.leftbending);
  // For a symmetric loading the two rows are left out of the table, whereas the JSON keeps both
  // keys and sets them to null.
  if (!vortlin::issymmetric(deck.symloading)) {
    out += row("rolling moment Cl", "whole wing", reportdigits(static_cast<float>(m.rolling)));
    out += row("yawing moment Cn", "whole wing", reportdigits(static_cast<float>(m.yawing)));
  }
  return out + "\n";
}

// The least drag for the same lift and root bending moment, in the
// double-precision column: information beside the elliptic CD, no verdict.
std::string bendingrows(const vortlinprecise::BendingOptimum& b) {
  // These values are shown without parentheses even where the double-precision fit is not
  // certified; the function is not told which case it is.
  auto value = [](double v) { return reportdigits(static_cast<float>(v)); };
  std::string out = "least drag for the same CL and root bending moment (double)\n";
  out += row("CD, same span", "", value(b.cd));
  out += row("CD least / CD", "", value(b.efficiency));
  out += row("span ratio, span free", "", value(b.spanratio));
  out += row("CD, span free", "", value(b.spanfreecd));
  return out + "\n";
}

// The shortest decimal that reads back as the same float, as a JSON number.
json singlevalue(float value) {
  // JSON has no way to write infinity or NaN, so both become null.
  if (!std::isfinite(value)) return nullptr;
  // Ample for the shortest scientific form of a float: a sign, nine digits, a point and an
  // exponent make about 15 characters, so to_chars cannot run out of room.
  char text[32];
  // Scientific: the plain form writes a large whole float with all its digits.
  const auto result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  // Going through the text keeps the float's short form. Widened directly, 0.1f would be written
  // as 0.10000000149011612; its shortest text 1e-01, read as a double, is written as 0.1.
  double shortest = 0.0;
  std::from_chars(text, result.ptr, shortest);
  return shortest;
}

json doublevalue(double value) {
  // The null must be set here and not left to the writer: csvnumber tests for null to leave a
  // field empty, and callers of resultobject read the tree itself.
  if (!std::isfinite(value)) return nullptr;
  return value;
}

json singlecoefficients(std::span<const float> coeff) {
  // Starting from json::array() makes an empty span an empty list; a default json would stay null.
  json list = json::array();
  for (float c : coeff) list.push_back(singlevalue(c));
  return list;
}

json doublecoefficients(std::span<const double> coeff) {
  json list = json::array();
  for (double c : coeff) list.push_back(doublevalue(c));
  return list;
}

json doublecolumn(std::span<const double> values) {
  // A value that is not finite becomes null in its place, so the entries after it keep their index
  // and the columns of one table stay aligned.
  json list = json::array();
  for (double v : values) list.push_back(doublevalue(v));
  return list;
}

json spanwisetable(const SpanwiseTable& t, bool withdeck) {
  // The library reads a braced list as an object when each element is a pair that starts with a
  // string, and as an array otherwise. The nested braces in the functions below rely on this.
  json table = {{"y", doublecolumn(t.y)}, {"eta_half_span", doublecolumn(t.etahalfspan)}};
  // Inserted between the others because the ordered object keeps the order of insertion. Only the
  // table at the deck's stations has this column.
  if (withdeck) table["ccl_deck"] = doublecolumn(t.deckccl);
  table["ccl_double"] = doublecolumn(t.doubleccl);
  table["ccl_single"] = doublecolumn(t.singleccl);
  table["alpha_i_double"] = doublecolumn(t.doubleangle);
  table["alpha_i_single"] = doublecolumn(t.singleangle);
  table["ccl_cdi_double"] = doublecolumn(t.doubledrag);
  table["ccl_cdi_single"] = doublecolumn(t.singledrag);
  return table;
}

// Rolling and yawing moments belong to asymmetric loadings only.
json momentsobject(const vortlinprecise::Moments& m, bool symmetric) {
  return {
      {"centre_of_lift",
       {{"right", doublevalue(m.rightcentre)}, {"left", doublevalue(m.leftcentre)}}},
      {"root_bending",
       {{"right", doublevalue(m.rightbending)}, {"left", doublevalue(m.leftbending)}}},
      {"rolling", symmetric ? json(nullptr) : doublevalue(m.rolling)},
      {"yawing", symmetric ? json(nullptr) : doublevalue(m.yawing)},
  };
}

json bendingobject(const vortlinprecise::BendingOptimum& b) {
  return {
      {"cd", doublevalue(b.cd)},
      {"efficiency", doublevalue(b.efficiency)},
      {"coefficients", doublecoefficients(b.coeff)},
      {"span_free", {{"span_ratio", doublevalue(b.spanratio)}, {"cd", doublevalue(b.spanfreecd)}}},
  };
}

// Written as [lo, hi]. Each end is tested by itself, so one of them can be null while the other is
// a number.
json intervalpair(vortlinprecise::Interval interval) {
  return json::array({doublevalue(interval.lo), doublevalue(interval.hi)});
}

json causelist(const Causes& causes) {
  // Both causes can hold at once, with arithmetic listed first; when neither holds the list is
  // empty, not null.
  json list = json::array();
  if (causes.arithmetic) list.push_back("arithmetic");
  if (causes.method) list.push_back("method");
  return list;
}

// Each reason with its kind and the values it rests on.
json reasonlist(const Verdict& verdict) {
  // The fields report, precise and relative of a Reason change their meaning with its kind. For
  // missesloads report is the largest miss and precise the largest load, while for fewterms they
  // are the numbers of terms and points. The code that fills a Reason and the cases here must
  // therefore agree.
  json list = json::array();
  for (const Reason& r : verdict.reasons) {
    json item = {{"kind", kindname(r.kind)}};
    // There is no default case: a kind without a case of its own would be written with its kind
    // key alone.
    switch (r.kind) {
      case ReasonKind::noterms:
        break;
      case ReasonKind::beyondtip:
        item["y"] = singlevalue(static_cast<float>(r.report));
        break;
      case ReasonKind::notfinite:
        item["quantity"] = r.quantity;
        break;
      case ReasonKind::differs:
        item["quantity"] = r.quantity;
        item["report"] = singlevalue(static_cast<float>(r.report));
        item["loading"] = doublevalue(r.loading);
        item["loading_interval"] = intervalpair(r.interval);
        // The same number appears under two keys: exact is null unless this reason is certified,
        // while double carries the value in either case.
        item["exact"] = r.certified ? doublevalue(r.precise) : json(nullptr);
        item["double"] = doublevalue(r.precise);
        item["relative_difference"] = doublevalue(r.relative);
        item["causes"] = causelist(r.causes);
        break;
      case ReasonKind::method:
        item["cause"] = methodname(r.method);
        // Methods other than the three tested here add nothing beyond their name under cause.
        if (r.method == Method::fewterms) {
          // The cast makes the count a JSON integer; a double of 12 would be written as 12.0.
          item["terms"] = static_cast<std::int64_t>(r.report);
          item["points"] = static_cast<std::int64_t>(r.precise);
        } else if (r.method == Method::jump) {
          item["between"] = json::array({singlevalue(static_cast<float>(r.report)),
                                         singlevalue(static_cast<float>(r.precise))});
        } else if (r.method == Method::neartip) {
          item["y"] = singlevalue(static_cast<float>(r.report));
          item["distance"] = doublevalue(r.precise);
        }
        break;
      case ReasonKind::unchecked:
        // Here relative holds the uncertainty and precise the largest miss, so neither is a
        // relative difference or a fitted value.
        item["condition"] = doublevalue(r.report);
        item["uncertainty"] = doublevalue(r.relative);
        item["largest_miss"] = doublevalue(r.precise);
        break;
      case ReasonKind::missesloads:
        item["largest_miss"] = doublevalue(r.report);
        item["largest_load"] = doublevalue(r.precise);
        item["fraction"] = doublevalue(r.relative);
        break;
      case ReasonKind::silentcondition:
        item["condition"] = singlevalue(static_cast<float>(r.report));
        break;
    }
    list.push_back(item);
  }
  return list;
}

json loadingobject(const Comparison& c) {
  const vortlinprecise::LoadingValues& v = c.loading;
  // Both estimates of the loading go through this, so trefftz and series have the same two keys.
  auto estimate = [](const vortlinprecise::LoadingEstimate& e) {
    return json{{"cl", doublevalue(e.cl)}, {"cd", doublevalue(e.cd)}};
  };
  return {
      {"cl", doublevalue(v.cl)},
      {"cd", doublevalue(v.cd)},
      {"e", doublevalue(v.e)},
      {"cd_elliptic", doublevalue(c.loadingellipticcd)},
      {"cl_interval", intervalpair(v.clinterval)},
      {"cd_interval", intervalpair(v.cdinterval)},
      {"tip_loaded", v.tiploaded},
      {"relative_difference",
       {{"cl", doublevalue(c.clloadingrelative)}, {"cd", doublevalue(c.cdloadingrelative)}}},
      {"trefftz", estimate(v.trefftz)},
      {"series", estimate(v.series)},
      {"series_terms", v.seriesterms},
  };
}

json trialobject(const Trial& t) {
  json leaveout = json::array();
  // The stations are floats and are written in their shortest form, so that they read back as the
  // same floats.
  for (float y : t.leaveout) leaveout.push_back(singlevalue(y));
  return {{"change", t.change}, {"terms", t.terms},         {"leave_out", leaveout},
          {"cl", singlevalue(t.cl)}, {"cd", singlevalue(t.cd)}, {"agree", t.agrees}};
}

// Null when the report can be trusted; else the change found (or null) with
// the changed deck's report, every change tried and the text.
json adviceobject(const Advice& a) {
  // Only searched decides between null and an object. A search that found nothing still gives an
  // object, with its trials listed.
  if (!a.searched) return nullptr;
  json tried = json::array();
  for (const Trial& t : a.tried) tried.push_back(trialobject(t));
  json advice;
  if (a.found) {
    // The last trial is taken as the one that worked, so a search that sets found must end its
    // list with that trial. The constant object is read by key below, which requires that
    // trialobject has written each of those keys.
    const json found = trialobject(a.tried.back());
    advice = {{"change", found["change"]}, {"terms", found["terms"]},
              {"leave_out", found["leave_out"]}, {"cl", found["cl"]}, {"cd", found["cd"]}};
  } else {
    // The same keys as in the other branch, so a script finds one shape whether or not a change
    // was found.
    advice = {{"change", nullptr}, {"terms", nullptr}, {"leave_out", nullptr},
              {"cl", nullptr},     {"cd", nullptr}};
  }
  advice["tried"] = tried;
  advice["text"] = advicetext(a);
  return advice;
}

// A text field, quoted when it holds a comma, a quote or a line break.
std::string csvfield(std::string_view text) {
  // Text without any of these characters goes out as it is, blanks included.
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char ch : text) {
    // A quote inside a quoted field is doubled: wing "A" becomes "wing ""A""".
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + "\"";
}

// A number as JSON writes it (shortest digits back), empty for null.
std::string csvnumber(const json& value) { return value.is_null() ? std::string() : value.dump(); }

}  // namespace

std::string displaytitle(const vortlin::DeckRecord& deck) { return trimmed(deck.title); }

std::string resulttable(std::string_view deckname, const vortlin::DeckRecord& deck,
                        const Comparison& c) {
  // The deck name and title are appended as strings and not through the fixed buffer below, so a
  // long path or title is not cut.
  std::string out = "vortlin-check: " + std::string(deckname) + "\n";
  const std::string title = displaytitle(deck);
  if (!title.empty()) out += title + "\n";
  char line[160];
  std::snprintf(line, sizeof line, "%d points, %d terms, %s loading, AR %.6g\n\n", deck.npts,
                deck.nterms, vortlin::issymmetric(deck.symloading) ? "symmetric" : "asymmetric",
                c.aspectratio);
  out += line;
  // The headings go through row like the values, which keeps them over their columns if a width is
  // changed.
  out += row("", "report (single)", "double precision", "loading");
  const bool certified = c.exact.certified;
  out += resultrow("CL", c.single.cl, c.precise.cl, certified, c.loading.cl);
  out += resultrow("CD", c.single.cd, c.precise.cdi, certified, c.loading.cd);
  out += resultrow("e", c.singlee, c.precise.e, certified, c.loading.e);
  out += resultrow("CD elliptic, same CL", c.singleellipticcd, c.preciseellipticcd, certified,
                   c.loadingellipticcd);
  // The condition numbers and misses stand without parentheses even for a fit that is not
  // certified, since they help to tell why it is not.
  out += row("condition", trimmed(records::freeformreal(c.single.condition)),
             scientific(c.precise.condition, tabledecimals));
  out += row("largest miss at points", scientific(c.singleresidual, tabledecimals),
             scientific(c.precise.largestresidual, tabledecimals));
  out += intervalrow("CL range of the loading", c.loading.clinterval);
  out += intervalrow("CD range of the loading", c.loading.cdinterval);
  out += uncertifiednote(c);
  out += momentrows(deck, c.moments);
  out += bendingrows(c.bending);
  out += "relative differences, loading: CL " + scientific(c.clloadingrelative, tabledecimals) +
         ", CD " + scientific(c.cdloadingrelative, tabledecimals) + " (tolerance " +
         scientific(c.tolerance, tabledecimals) + " beyond its range)\n";
  // Differences from the double-precision values are shown only where that fit is certified; those
  // from the loading, above, are shown in either case.
  out += "relative differences, double precision: " +
         (certified ? "CL " + scientific(c.clrelative, tabledecimals) +
                          ", CD " + scientific(c.cdrelative, tabledecimals)
                    : std::string("not certified")) +
         "\n";
  out += "\nverdict: " + verdicttext(c.verdict) + "\n";
  // No advice line at all when no search was made.
  if (c.advice.searched) out += "advice: " + advicetext(c.advice) + "\n";
  return out;
}

json resultobject(std::string_view deckname, const vortlin::DeckRecord& deck,
                  const Comparison& c) {
  json single = {
      {"cl", singlevalue(c.single.cl)},
      {"cd", singlevalue(c.single.cd)},
      {"e", doublevalue(c.singlee)},
      {"cd_elliptic", doublevalue(c.singleellipticcd)},
      {"condition", singlevalue(c.single.condition)},
      {"largest_residual", doublevalue(c.singleresidual)},
      {"coefficients", singlecoefficients(c.single.coeff)},
  };
  // The exact solution's values only where it is certified.
  const auto exact = [&c](double value) {
    // Captures the comparison, so one flag masks each value passed through it, the relative
    // differences further down included.
    return c.exact.certified ? doublevalue(value) : json(nullptr);
  };
  // Only the four results are masked. Uncertainty, condition, rank, largest residual and
  // coefficients stay visible, so a reader can see what an uncertified fit looked like.
  json precise = {
      {"cl", exact(c.precise.cl)},
      {"cd", exact(c.precise.cdi)},
      {"e", exact(c.precise.e)},
      {"cd_elliptic", exact(c.preciseellipticcd)},
      {"certified", c.exact.certified},
      {"uncertainty", doublevalue(c.exact.uncertainty)},
      {"condition", doublevalue(c.precise.condition)},
      {"rank", c.precise.rank},
      {"largest_residual", doublevalue(c.precise.largestresidual)},
      {"coefficients", doublecoefficients(c.precise.coeff)},
  };
  // The order of these entries is the order of the keys in the output.
  return {
      {"deck", std::string(deckname)},
      {"title", displaytitle(deck)},
      {"symmetric", vortlin::issymmetric(deck.symloading)},
      {"points", deck.npts},
      {"terms", deck.nterms},
      {"span", singlevalue(deck.span)},
      {"sref", singlevalue(deck.sref)},
      {"aspect_ratio", doublevalue(c.aspectratio)},
      {"single", single},
      {"double", precise},
      {"loading", loadingobject(c)},
      {"relative_difference",
       {{"cl", exact(c.clrelative)}, {"cd", exact(c.cdrelative)}}},
      {"tolerance", c.tolerance},
      {"agree", c.verdict.agree},
      {"verdict", verdicttext(c.verdict)},
      {"reasons", reasonlist(c.verdict)},
      {"advice", adviceobject(c.advice)},
      {"moments", momentsobject(c.moments, vortlin::issymmetric(deck.symloading))},
      {"bending_optimum", bendingobject(c.bending)},
      {"distributions",
       {{"stations", spanwisetable(c.distributions.stations, true)},
        {"angles", spanwisetable(c.distributions.angles, false)}}},
  };
}

// An indent of -1 is the library's form on one line, and 2 spreads the object over several. The
// false keeps letters beyond ASCII as they are instead of escaping them. The newline at the end
// lets compact objects be written one after another as JSON Lines.
std::string jsontext(const json& result, bool compact) {
  // Invalid UTF-8 in a title is replaced rather than thrown on.
  return result.dump(compact ? -1 : 2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string resultjson(std::string_view deckname, const vortlin::DeckRecord& deck,
                       const Comparison& c, bool compact) {
  return jsontext(resultobject(deckname, deck, c), compact);
}

std::string summaryheader() {
  // 26 columns. summaryrow writes its fields by position, so a column added or moved here must be
  // changed in both of its branches too.
  return "deck,title,points,terms,cl_single,cl_double,cd_single,cd_double,e_single,e_double,"
         "cl_relative_difference,cd_relative_difference,cd_least_bending,e_bending,"
         "span_ratio_bending,cd_least_bending_span_free,agree,verdict,"
         "cl_loading,cd_loading,e_loading,cl_loading_low,cl_loading_high,cd_loading_low,"
         "cd_loading_high,advice\n";
}

std::string summaryrow(const DeckCheck& check) {
  std::string line = csvfield(check.deckname);
  // Returns before the comparison is touched, because it holds no results when there is a problem.
  // The verdict is the eighteenth of 26 fields, so 17 commas lead to it and 8 follow.
  if (!check.problem.empty()) {
    return line + ",,,,,,,,,,,,,,,,," + csvfield("not checked: " + check.problem) +
           ",,,,,,,,\n";
  }
  const Comparison& c = check.comparison;
  // The double-precision values only where the fit is certified, as in the JSON.
  const auto exact = [&c](double value) {
    return csvnumber(c.exact.certified ? doublevalue(value) : json(nullptr));
  };
  line += "," + csvfield(displaytitle(check.deck));
  line += "," + std::to_string(check.deck.npts) + "," + std::to_string(check.deck.nterms);
  line += "," + csvnumber(singlevalue(c.single.cl)) + "," + exact(c.precise.cl);
  line += "," + csvnumber(singlevalue(c.single.cd)) + "," + exact(c.precise.cdi);
  line += "," + csvnumber(doublevalue(c.singlee)) + "," + exact(c.precise.e);
  line += "," + exact(c.clrelative) + "," + exact(c.cdrelative);
  // The bending values do not go through exact, so they are filled in even where the fit is not
  // certified.
  line += "," + csvnumber(doublevalue(c.bending.cd)) + "," +
          csvnumber(doublevalue(c.bending.efficiency));
  line += "," + csvnumber(doublevalue(c.bending.spanratio)) + "," +
          csvnumber(doublevalue(c.bending.spanfreecd));
  // One side must be a std::string, as two character pointers cannot be added.
  line += std::string(",") + (c.verdict.agree ? "true" : "false");
  line += "," + csvfield(verdicttext(c.verdict));
  const vortlinprecise::LoadingValues& v = c.loading;
  // The order follows the header: the three values of the loading, then the low and high ends of
  // the CL range and of the CD range.
  for (const double value : {v.cl, v.cd, v.e, v.clinterval.lo, v.clinterval.hi, v.cdinterval.lo,
                             v.cdinterval.hi}) {
    line += ',';
    line += csvnumber(doublevalue(value));
  }
  // Appended piece by piece: g++ 12 at -O3 warns of an overlap that a
  // concatenated temporary cannot have (-Wrestrict).
  line += ',';
  // Unlike the table, this asks for the advice text whether or not a search was made, and quotes
  // it where it holds a comma.
  line += csvfield(advicetext(c.advice));
  line += '\n';
  return line;
}

}  // namespace vortlincheck
