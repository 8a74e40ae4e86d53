#include "wingtool/wingfile.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <numbers>
#include <span>
#include <utility>

// The library's own build (Debian's libtomlplusplus) throws on a malformed
// file; every exception stays inside readwingtext.
#include <toml++/toml.h>

#include "check/checkdeck.hpp"

namespace vortlinwingtool {

namespace {

// Where in the file something is; line 0 for the file as a whole.
struct Place {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

Place placeof(const toml::source_region& region) {
  return {region.begin.line, region.begin.column};
}

// What is wrong with the file and where: thrown inside this reader alone,
// caught by readwingtext.
struct Fault {
  Place place;
  std::string reason;
};

[[noreturn]] void fault(Place place, std::string reason) {
  throw Fault{place, std::move(reason)};
}

[[noreturn]] void fault(const toml::node& node, std::string reason) {
  fault(placeof(node.source()), std::move(reason));
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// A finite number; TOML's integers are numbers too.
double number(const toml::node& node, std::string_view what) {
  double value = 0.0;
  if (const auto* real = node.as_floating_point()) {
    value = real->get();
  } else if (const auto* whole = node.as_integer()) {
    value = static_cast<double>(whole->get());
  } else {
    fault(node, std::string(what) + " must be a number");
  }
  if (!std::isfinite(value)) fault(node, std::string(what) + " must be finite");
  return value;
}

std::optional<double> optionalnumber(const toml::table& table, std::string_view key) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return std::nullopt;
  return number(*node, key);
}

bool truth(const toml::node& node, std::string_view what) {
  const auto* value = node.as_boolean();
  if (value == nullptr) fault(node, std::string(what) + " must be true or false");
  return value->get();
}

// A string of one line: it becomes a line of the deck, or a name in a table.
std::string oneline(const toml::node& node, std::string_view what) {
  const auto* value = node.as_string();
  if (value == nullptr) fault(node, std::string(what) + " must be a string");
  const std::string& text = value->get();
  if (std::any_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
    fault(node, std::string(what) + " must be one line of printable characters");
  }
  return text;
}

// Every key of the table is one of known; where tells what the table is.
void onlyknownkeys(const toml::table& table, std::span<const std::string_view> known,
                   std::string_view where) {
  for (auto&& [key, node] : table) {
    if (std::find(known.begin(), known.end(), key.str()) != known.end()) continue;
    std::string list;
    for (std::string_view k : known) list += (list.empty() ? "" : ", ") + std::string(k);
    fault(placeof(key.source()),
          "unknown key " + quoted(key.str()) + " " + std::string(where) + " (" + list + ")");
  }
}

constexpr std::array<std::string_view, 11> filekeys = {
    "title", "span",       "symmetric",       "alpha",   "cl_max", "chord",
    "twist", "lift_slope", "zero_lift_angle", "station", "control"};
constexpr std::array<std::string_view, 5> stationkeys = {"y", "chord", "twist", "lift_slope",
                                                         "zero_lift_angle"};
constexpr std::array<std::string_view, 6> controlkeys = {
    "name", "from", "to", "effectiveness", "zero_lift_change", "deflection"};

// The values a station takes when it gives none of its own.
struct Constants {
  std::optional<double> chord;
  double twist = 0.0;
  double liftslope = 2.0 * std::numbers::pi;
  double zeroliftangle = 0.0;
};

Constants constantsof(const toml::table& file) {
  Constants c;
  c.chord = optionalnumber(file, "chord");
  c.twist = optionalnumber(file, "twist").value_or(c.twist);
  c.liftslope = optionalnumber(file, "lift_slope").value_or(c.liftslope);
  c.zeroliftangle = optionalnumber(file, "zero_lift_angle").value_or(c.zeroliftangle);
  return c;
}

// The array of tables under key ([[key]] or key = [{...}, ...]); empty when
// the file has none.
std::vector<const toml::table*> tablesof(const toml::table& file, std::string_view key) {
  std::vector<const toml::table*> tables;
  const toml::node* node = file.get(key);
  if (node == nullptr) return tables;
  const auto* list = node->as_array();
  if (list == nullptr) fault(*node, quoted(key) + " must be an array of tables ([[" + std::string(key) + "]])");
  for (const toml::node& item : *list) {
    const auto* table = item.as_table();
    if (table == nullptr) fault(item, "each " + quoted(key) + " must be a table");
    tables.push_back(table);
  }
  return tables;
}

// The stations in the file's order, and where each is written.
std::vector<Place> readstations(const toml::table& file, const Constants& constants,
                                vortlinwing::Wing& wing) {
  std::vector<Place> places;
  const std::vector<const toml::table*> stations = tablesof(file, "station");
  for (const toml::table* station : stations) {
    onlyknownkeys(*station, stationkeys, "in a station");
    const std::optional<double> y = optionalnumber(*station, "y");
    if (!y) fault(*station, "a station needs its y");
    const std::optional<double> chord = optionalnumber(*station, "chord");
    if (!chord && !constants.chord) {
      fault(*station, "a station needs its chord, or the file one chord for all");
    }
    wing.y.push_back(*y);
    wing.chord.push_back(chord.value_or(constants.chord.value_or(0.0)));
    wing.twist.push_back(optionalnumber(*station, "twist").value_or(constants.twist));
    wing.liftslope.push_back(optionalnumber(*station, "lift_slope").value_or(constants.liftslope));
    wing.zeroliftangle.push_back(
        optionalnumber(*station, "zero_lift_angle").value_or(constants.zeroliftangle));
    places.push_back(placeof(station->source()));
  }
  if (stations.size() < 2) {
    const toml::node* node = file.get("station");
    const std::string reason = "a wing needs at least two stations ([[station]] tables)";
    if (node != nullptr) fault(*node, reason);
    fault(Place{}, reason);
  }
  return places;
}

// The solver's verdict on the wing of the file's own stations, placed at
// the station it names ("station 3"), counted from one.
void checkstations(const vortlinwing::Wing& wing, std::span<const Place> places) {
  const std::string problem = vortlinwing::wingerror(wing);
  if (problem.empty()) return;
  const std::size_t at = problem.find("station ");
  if (at != std::string::npos) {
    const char* digits = problem.data() + at + 8;
    std::size_t station = 0;
    const auto read = std::from_chars(digits, problem.data() + problem.size(), station);
    if (read.ec == std::errc{} && station >= 1 && station <= places.size()) {
      fault(places[station - 1], problem);
    }
  }
  fault(Place{}, problem);
}

// A control surface as the file gives it.
struct Surface {
  std::string name;
  double from = 0.0;
  double to = 0.0;
  double perdegree = 0.0;  // change of the zero-lift angle, degrees per degree
  double deflection = 0.0;
};

Surface readsurface(const toml::table& control, std::size_t index, double root, double tip) {
  onlyknownkeys(control, controlkeys, "in a control");
  Surface s;
  const toml::node* name = control.get("name");
  s.name = name != nullptr ? oneline(*name, "a control's name")
                           : "control " + std::to_string(index + 1);
  const toml::node* from = control.get("from");
  const toml::node* to = control.get("to");
  if (from == nullptr || to == nullptr) fault(control, "a control needs from and to");
  s.from = number(*from, "from");
  s.to = number(*to, "to");
  if (!(s.from < s.to)) fault(*to, "a control's to must be greater than its from");
  for (const toml::node* edge : {from, to}) {
    const double y = number(*edge, "an edge");
    if (y < root || y > tip) {
      char range[96];
      std::snprintf(range, sizeof range, " (the wing's stations go from %.9g to %.9g)", root, tip);
      fault(*edge, "a control's edge lies outside the wing" + std::string(range));
    }
  }
  const toml::node* effectiveness = control.get("effectiveness");
  const toml::node* change = control.get("zero_lift_change");
  if (effectiveness != nullptr && change != nullptr) {
    fault(*change, "a control takes effectiveness or zero_lift_change, not both");
  }
  if (effectiveness == nullptr && change == nullptr) {
    fault(control, "a control needs its effectiveness or its zero_lift_change");
  }
  s.perdegree = effectiveness != nullptr ? -number(*effectiveness, "effectiveness")
                                         : number(*change, "zero_lift_change");
  if (const toml::node* deflection = control.get("deflection")) {
    s.deflection = number(*deflection, "deflection");
  }
  return s;
}

void insertstation(vortlinwing::Wing& wing, std::size_t k, double y, double chord, double twist,
                   double liftslope, double zeroliftangle) {
  const auto at = [k](std::vector<double>& table) {
    return table.begin() + static_cast<std::ptrdiff_t>(k);
  };
  wing.y.insert(at(wing.y), y);
  wing.chord.insert(at(wing.chord), chord);
  wing.twist.insert(at(wing.twist), twist);
  wing.liftslope.insert(at(wing.liftslope), liftslope);
  wing.zeroliftangle.insert(at(wing.zeroliftangle), zeroliftangle);
}

// Makes y, strictly inside the wing, a jump: a single station there is
// given twice; between two stations, two are added with the wing's values
// there, linear between its neighbours.
void addjump(vortlinwing::Wing& wing, double y) {
  const std::vector<double>& ys = wing.y;
  const std::size_t k =
      static_cast<std::size_t>(std::lower_bound(ys.begin(), ys.end(), y) - ys.begin());
  if (ys[k] == y) {
    if (k + 1 < ys.size() && ys[k + 1] == y) return;  // a jump already
    insertstation(wing, k, y, wing.chord[k], wing.twist[k], wing.liftslope[k],
                  wing.zeroliftangle[k]);
    return;
  }
  // ys[k - 1] < y < ys[k]: the outer value of the station before, the inner
  // of the one after, which are its values whether or not it is a jump.
  const double w = (y - ys[k - 1]) / (ys[k] - ys[k - 1]);
  const auto between = [&](const std::vector<double>& table) {
    return table[k - 1] + w * (table[k] - table[k - 1]);
  };
  const double chord = between(wing.chord), twist = between(wing.twist),
               liftslope = between(wing.liftslope), zeroliftangle = between(wing.zeroliftangle);
  for (int twice = 0; twice < 2; ++twice) {
    insertstation(wing, k, y, chord, twist, liftslope, zeroliftangle);
  }
}

// The surface's change of the zero-lift angle at each station: the first
// station of a jump holds the value inboard of it (towards lower y), the
// second the value beyond it.
std::vector<double> surfacevalues(std::span<const double> y, const Surface& s) {
  std::vector<double> values(y.size(), 0.0);
  for (std::size_t k = 0; k < y.size(); ++k) {
    const bool below = k + 1 < y.size() && y[k + 1] == y[k];  // the value up to y[k]
    const bool above = k > 0 && y[k - 1] == y[k];             // the value from y[k] on
    bool on = s.from <= y[k] && y[k] <= s.to;
    if (below) on = s.from < y[k] && y[k] <= s.to;
    if (above) on = s.from <= y[k] && y[k] < s.to;
    if (on) values[k] = s.perdegree;
  }
  return values;
}

void readcontrols(const toml::table& file, WingFile& read) {
  vortlinwing::Wing& wing = read.wing;
  const double root = wing.y.front(), tip = wing.y.back();
  std::vector<Surface> surfaces;
  const std::vector<const toml::table*> controls = tablesof(file, "control");
  for (std::size_t i = 0; i < controls.size(); ++i) {
    surfaces.push_back(readsurface(*controls[i], i, root, tip));
  }
  for (const Surface& s : surfaces) {
    for (double edge : {s.from, s.to}) {
      if (root < edge && edge < tip) addjump(wing, edge);
    }
  }
  for (const Surface& s : surfaces) {
    wing.controls.push_back({s.name, surfacevalues(wing.y, s)});
    read.deflections.push_back(s.deflection);
    read.ranges.push_back({s.from, s.to});
  }
}

std::vector<double> anglesof(const toml::node& node) {
  const auto* list = node.as_array();
  if (list == nullptr) return {number(node, "alpha")};
  if (list->empty()) fault(node, "alpha needs at least one angle");
  std::vector<double> angles;
  for (const toml::node& item : *list) angles.push_back(number(item, "an angle of alpha"));
  return angles;
}

WingFile wingof(const toml::table& file) {
  onlyknownkeys(file, filekeys, "in the wing file");
  WingFile read;
  if (const toml::node* title = file.get("title")) read.title = oneline(*title, "title");
  const toml::node* span = file.get("span");
  if (span == nullptr) fault(Place{}, "no span given");
  read.wing.span = number(*span, "span");
  if (const toml::node* symmetric = file.get("symmetric")) {
    read.wing.symmetric = truth(*symmetric, "symmetric");
  }
  if (const toml::node* alpha = file.get("alpha")) read.alphas = anglesof(*alpha);
  read.clmax = optionalnumber(file, "cl_max");
  const std::vector<Place> places = readstations(file, constantsof(file), read.wing);
  checkstations(read.wing, places);
  readcontrols(file, read);
  if (std::string problem = vortlinwing::wingerror(read.wing); !problem.empty()) {
    fault(Place{}, problem);
  }
  return read;
}

std::string located(std::string_view name, Place place, std::string_view reason) {
  std::string text(name);
  if (place.line > 0) {
    text += ":" + std::to_string(place.line) + ":" + std::to_string(place.column);
  }
  return text + ": " + std::string(reason);
}

// The whole file at path into text: 0, or the system's error.
int readfile(const std::string& path, std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return errno;
  int error = 0;
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  if (std::ferror(file)) error = errno;
  std::fclose(file);
  return error;
}

}  // namespace

WingRead readwingtext(std::string_view text, std::string_view name) {
  WingRead read;
  read.name = name;
  try {
    const toml::table file = toml::parse(text, name);
    read.file = wingof(file);
  } catch (const toml::parse_error& error) {
    read.error = located(name, placeof(error.source()), error.description());
  } catch (const Fault& f) {
    read.error = located(name, f.place, f.reason);
  } catch (const std::exception& error) {
    read.error = located(name, Place{}, error.what());
  }
  if (!read.error.empty()) read.file = {};
  return read;
}

WingRead readwingfile(const std::string& path) {
  std::string told;
  int toldreason = 0;
  for (const std::string& name : {path, path + ".toml"}) {
    std::string text;
    const int error = readfile(name, text);
    if (error == 0) return readwingtext(text, name);
    // The reason told is the first that is not a missing file.
    if (told.empty() || (toldreason == ENOENT && error != ENOENT)) {
      told = name + ": " + vortlincheck::systemreason(error);
      toldreason = error;
    }
  }
  return {{}, told, path};
}

}  // namespace vortlinwingtool
