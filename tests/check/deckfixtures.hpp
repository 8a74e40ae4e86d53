// Small decks for the companion's tests, made from formulas whose lift and
// drag are known from lifting-line theory.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>

#include "deck/processcommands.hpp"

namespace vortlincheck::testing {

inline vortlin::DeckRecord emptydeck(float span, float sref) {
  vortlin::DeckRecord deck;
  deck.span = span;
  deck.sref = sref;
  return deck;
}

inline void addpoint(vortlin::DeckRecord& deck, double y, double ccl) {
  deck.y.push_back(static_cast<float>(y));
  deck.ccl.push_back(static_cast<float>(ccl));
  deck.npts = static_cast<std::int32_t>(deck.y.size());
}

// ccl = 2 sqrt(1 - (2y/10)^2), span 10, sref 20, as many terms as points, at
// cosine-spaced stations on one half span: the series is 0.05 sin(theta)
// alone, so CL = pi AR 0.05 = 0.785398 and CD = CL^2 / (pi AR) = 0.0392699
// with AR 5.
inline vortlin::DeckRecord ellipticdeck(int npts = 8) {
  vortlin::DeckRecord deck = emptydeck(10.0f, 20.0f);
  for (int i = 1; i <= npts; ++i) {
    const double y = 5.0 * std::cos(std::numbers::pi / 2 * (i - 0.5) / npts);
    addpoint(deck, y, 2.0 * std::sqrt(1.0 - (y / 5.0) * (y / 5.0)));
  }
  deck.nterms = npts;
  return deck;
}

// Three odd harmonics at 40 even stations with TERMS 20, below the points:
// no series of 20 terms passes through the 40 loads, so the report's method
// gives garbage, the least-squares series of the double fit is no exact
// solution of it, and TERMS 80 mends the report. CL = pi AR 0.02 with AR 6.
inline vortlin::DeckRecord fewtermsdeck() {
  vortlin::DeckRecord deck = emptydeck(9.0f, 13.5f);
  for (int i = 0; i < 40; ++i) {
    const double eta = (i + 0.5) / 40, theta = std::acos(eta);
    addpoint(deck, 4.5 * eta,
             36.0 * (0.02 * std::sin(theta) + 0.002 * std::sin(3 * theta) +
                     0.0005 * std::sin(5 * theta)));
  }
  deck.nterms = 20;
  return deck;
}

// A linearly tapering load with a kink at 40 % of the half span (an inboard
// flap), at 40 evenly spaced stations, twice as many terms: the kind of deck
// on which the single-precision fit drifts.
inline vortlin::DeckRecord kinkeddeck() {
  vortlin::DeckRecord deck = emptydeck(10.0f, 12.0f);
  for (int i = 0; i < 40; ++i) {
    const double eta = (i + 0.5) / 40.0;
    const double flap = eta < 0.4 ? 0.6 * (0.4 - eta) : 0.0;
    addpoint(deck, 5.0 * eta, 1.2 * (1.0 - eta) + flap);
  }
  deck.nterms = 80;
  return deck;
}

// A rolling wing with its ailerons deflected, over the whole span at 20
// cosine-spaced stations, twice as many terms: the elliptic load of span 10,
// a roll damping load -0.4 eta sqrt(1 - eta^2) and an aileron load that rises
// smoothly over 0.55 < |eta| < 0.75 with the opposite sign on each side.
inline vortlin::DeckRecord ailerondeck() {
  vortlin::DeckRecord deck = emptydeck(10.0f, 15.0f);
  deck.symloading = 0;
  for (int i = 0; i < 20; ++i) {
    const double eta = std::cos(std::numbers::pi * (i + 0.5) / 20);
    const double root = std::sqrt(1.0 - eta * eta);
    const double s = std::clamp((std::abs(eta) - 0.55) / 0.2, 0.0, 1.0);
    const double aileron = 0.3 * s * s * (3 - 2 * s) * root * (eta > 0 ? 1.0 : -1.0);
    addpoint(deck, 5.0 * eta, 1.5 * root - 0.4 * eta * root + aileron);
  }
  deck.nterms = 40;
  return deck;
}

// The deck file that gives the record (title, SREF, SPAN, TERMS, ASYM, points).
inline std::string decktext(const vortlin::DeckRecord& deck, const std::string& title) {
  std::string text = "TITLE " + title + "\n";
  char line[96];
  std::snprintf(line, sizeof line, "SREF %.9g\nSPAN %.9g\nTERMS %d\n", deck.sref, deck.span,
                deck.nterms);
  text += line;
  if (deck.symloading == 0) text += "ASYM\n";
  text += "LOADING\n";
  for (std::size_t i = 0; i < deck.y.size(); ++i) {
    std::snprintf(line, sizeof line, "%.9g %.9g\n", deck.y[i], deck.ccl[i]);
    text += line;
  }
  return text;
}

inline void writefile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

}  // namespace vortlincheck::testing
