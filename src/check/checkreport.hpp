// The results of a check, as a short table for people and as one JSON object
// for scripts.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

#include "check/checkdeck.hpp"
#include "check/comparison.hpp"
#include "deck/processcommands.hpp"

namespace vortlincheck {

// The deck's title without its surrounding blanks.
std::string displaytitle(const vortlin::DeckRecord& deck);

// The table: the deck, then CL, CD, e, the elliptic CD of the same lift of
// both fits and of the loading's own values, the condition numbers and the
// largest misses of both fits, the loading's ranges, the moments, the least
// drag for the same CL and root bending moment (with the span kept and left
// free), the relative differences, the verdict and the advice.
std::string resulttable(std::string_view deckname, const vortlin::DeckRecord& deck,
                        const Comparison& c);

// The same results as one JSON object (pretty-printed, newline at the end).
// Keys:
//   deck, title, symmetric, points, terms, span, sref, aspect_ratio,
//   single: {cl, cd, e, cd_elliptic, condition, largest_residual, coefficients},
//   double: {cl, cd, e, cd_elliptic (null where not certified), certified, uncertainty,
//            condition, rank, largest_residual, coefficients},
//   loading: {cl, cd, e, cd_elliptic, cl_interval, cd_interval, tip_loaded,
//             relative_difference: {cl, cd}, trefftz, series, series_terms},
//   relative_difference: {cl, cd}, tolerance, agree, verdict,
//   reasons: [{kind, and the values of that kind}],
//   advice: null, or {change, terms, leave_out, cl, cd, tried, text},
//   moments: {centre_of_lift: {right, left}, root_bending: {right, left},
//             rolling, yawing (null for a symmetric loading)},
//   bending_optimum: {cd, efficiency (its cd / the double fit's), coefficients,
//                     span_free: {span_ratio, cd}}: the least induced drag
//                     for the same CL and root bending moments,
//   distributions: {stations: {y, eta_half_span, ccl_deck, ccl_double, ccl_single,
//                   alpha_i_double, alpha_i_single, ccl_cdi_double,
//                   ccl_cdi_single}, angles: {the same but ccl_deck}},
//   each distribution a list per column.
// Single-precision values are written with the shortest digits that give
// the float back; a value that is not finite is written as null.
// Compact instead of pretty, the object is one line: a line of JSON Lines.
std::string resultjson(std::string_view deckname, const vortlin::DeckRecord& deck,
                       const Comparison& c, bool compact = false);

// The object resultjson writes, before it is written: for a caller that
// hands its values on as they are (the Python package).
nlohmann::ordered_json resultobject(std::string_view deckname, const vortlin::DeckRecord& deck,
                                    const Comparison& c);

// The object as resultjson writes it: invalid UTF-8 in a title is replaced.
std::string jsontext(const nlohmann::ordered_json& result, bool compact = false);

// The summary file of --csv: its header line, and one row per deck (a deck
// that could not be checked has its name, empty results and "not checked: "
// with the problem as its verdict). Columns:
//   deck,title,points,terms,cl_single,cl_double,cd_single,cd_double,
//   e_single,e_double,cl_relative_difference,cd_relative_difference,
//   cd_least_bending,e_bending,span_ratio_bending,cd_least_bending_span_free,
//   agree,verdict,cl_loading,cd_loading,e_loading,cl_loading_low,cl_loading_high,
//   cd_loading_low,cd_loading_high,advice
std::string summaryheader();
std::string summaryrow(const DeckCheck& check);

}  // namespace vortlincheck
