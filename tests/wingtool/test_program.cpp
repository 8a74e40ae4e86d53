// vortlin-wing as a user runs it, in a folder of its own whose name has a
// space: its table against the theory of the elliptic wing, its errors and
// exit statuses byte for byte, its files, and its deck run through vortlin.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numbers>
#include <sstream>
#include <string>

#include "runprogram.hpp"
#include "scratchdir.hpp"
#include "wingtool/commandline.hpp"

namespace {

using vortlintest::ProgramRun;
using vortlintest::shellquoted;
using vortlintest::slurp;

std::string formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// An elliptic planform, span 8 and root chord 4/pi (area 8, aspect ratio 8),
// at stations theta = i pi / 2048: every collocation point of up to 1024
// points on the half span (or 2047 over the whole span) finds its exact
// chord, on which the elliptic loading solves the equation exactly. The
// straight lines between the stations leave the area short by 4 parts in
// ten million, below the digits compared. Over the half span, or the whole.
std::string ellipticwing(bool whole) {
  std::string text = "title = \"Elliptic planform\"\nspan = 8\n";
  if (whole) text += "symmetric = false\n";
  text += "station = [\n";
  const int quarter = 1024;
  for (int i = whole ? 2 * quarter : quarter; i >= 0; --i) {
    const double theta = i * std::numbers::pi / (2 * quarter);
    const bool tip = i == 0 || i == 2 * quarter;
    const double y = i == quarter ? 0.0 : tip ? (i == 0 ? 4.0 : -4.0) : 4.0 * std::cos(theta);
    const double chord = tip ? 0.0 : 4.0 / std::numbers::pi * std::sin(theta);
    text += "{ y = " + formatted("%.17g", y) + ", chord = " + formatted("%.17g", chord) + " },\n";
  }
  return text + "]\n";
}

class Program : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = scratch_.slash() + "wing files/";
    std::filesystem::create_directory(dir_);
    write("ellipse.toml", ellipticwing(false));
    write("whole ellipse.toml", ellipticwing(true));
    write("misspelt.toml", "span = 8\nchord = 1\n\n  chrod = 2\n");
    write("noangle.toml", "span = 8\nchord = 1\nstation = [{ y = 0 }, { y = 4 }]\n");
  }

  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ + name, std::ios::binary) << text;
  }

  // Runs the program in the folder with the arguments (quoted where
  // needed) and no standard input.
  ProgramRun run(const std::string& args) {
    return vortlintest::runcommand(
        "cd " + shellquoted(dir_) + " && " + shellquoted(VORTLIN_WING_PROGRAM) + " " + args, dir_);
  }

  std::string path(const std::string& name) const { return dir_ + name; }

  vortlintest::ScratchDir scratch_;
  std::string dir_;
};

// Lifting-line theory of the elliptic wing: CL alpha = a0 / (1 + a0 / (pi
// AR)), CDi = CL^2 / (pi AR), e = 1, no zero-lift angle; given over the
// whole span, no rolling moment either.
class EllipticWing : public Program, public ::testing::WithParamInterface<bool> {};

TEST_P(EllipticWing, PrintsTheTheorysTable) {
  const bool whole = GetParam();
  const double aspectratio = 8.0, a0 = 2 * std::numbers::pi;
  const double clalpha = a0 / (1 + a0 / (std::numbers::pi * aspectratio));
  std::string rows;
  for (double alpha : {0.0, 5.0, 10.0}) {
    const double cl = clalpha * alpha * std::numbers::pi / 180;
    const double cdi = cl * cl / (std::numbers::pi * aspectratio);
    rows += formatted("%8.3f", alpha) + formatted("%11.5f", cl) + formatted("%13.7f", cdi) +
            "    1.00000" + (whole ? "     0.000000\n" : "\n");
  }
  const std::string name = whole ? "whole ellipse.toml" : "ellipse.toml";
  const std::string expected =
      "vortlin-wing: " + name + "\n"
      "Elliptic planform\n"
      "span 8, area 8, aspect ratio 8, " + (whole ? "asymmetric" : "symmetric") + "\n"
      "\n"
      "CL alpha          " + formatted("%10.5f", clalpha) + " per radian, " +
      formatted("%.5f", clalpha * std::numbers::pi / 180) + " per degree\n"
      "zero-lift angle      0.00000 degrees\n"
      "\n"
      "   alpha         CL          CDi          e" + (whole ? "      rolling\n" : "\n") + rows;
  const ProgramRun r = run(shellquoted(name) + " --alpha 0:10:5");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(HalfAndWholeSpan, EllipticWing, ::testing::Bool());

// A rectangular wing's loading falls from the root outwards, and so does its
// section cl: a cl_max is first reached at the root, below that CL, at the
// angle its lift slope gives for that CL.
TEST_F(Program, ARectangularWingStallsAtTheRoot) {
  write("stalling.toml", "cl_max = 1.2\nspan = 8\nchord = 1\nstation = [{ y = 0 }, { y = 4 }]\n");
  const ProgramRun r = run("stalling.toml --alpha 5 --json");
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["stall"]["cl_max"], 1.2);
  EXPECT_NEAR(j["stall"]["y"].get<double>(), 0.0, 1e-6);
  const double cl = j["stall"]["cl"].get<double>();
  EXPECT_GT(cl, 0.9);
  EXPECT_LT(cl, 1.2);
  EXPECT_NEAR(j["stall"]["alpha"].get<double>(),
              cl / j["cl_alpha"].get<double>() * 180 / std::numbers::pi, 1e-6);
}

// The example's elliptic wing is given at 257 stations, theta = i pi / 512:
// the collocation points find the exact chord there, so the series is the
// elliptic loading's, coeff(1) = k alpha / (1 + k) with k = a0 c0 / (4 span)
// = 1/4, and CL = pi AR coeff(1) with the area of the straight lines between
// the stations. The reference page shows that table.
TEST_F(Program, TheExampleEllipticWingIsTheTheoryOnItsOwnArea) {
  const int intervals = 256;
  double area = 0.0;
  for (int i = 0; i < intervals; ++i) {
    const double inner = (i + 1) * std::numbers::pi / (2 * intervals);
    const double outer = i * std::numbers::pi / (2 * intervals);
    const double dy = 4.0 * (std::cos(outer) - std::cos(inner));
    area += dy * 4.0 / std::numbers::pi * (std::sin(inner) + std::sin(outer));  // both halves
  }
  const double aspectratio = 64.0 / area;
  const double clalpha = std::numbers::pi * aspectratio * 0.25 / 1.25;
  std::string rows;
  for (double alpha : {0.0, 5.0, 10.0}) {
    const double cl = clalpha * alpha * std::numbers::pi / 180;
    rows += formatted("%8.3f", alpha) + formatted("%11.5f", cl) +
            formatted("%13.7f", cl * cl / (std::numbers::pi * aspectratio)) + "    1.00000\n";
  }
  const std::string table =
      "Elliptic wing, span 8, AR 8\n"
      "span 8, area " + formatted("%.6g", area) + ", aspect ratio " +
      formatted("%.6g", aspectratio) + ", symmetric\n"
      "\n"
      "CL alpha          " + formatted("%10.5f", clalpha) + " per radian, " +
      formatted("%.5f", clalpha * std::numbers::pi / 180) + " per degree\n"
      "zero-lift angle      0.00000 degrees\n"
      "\n"
      "   alpha         CL          CDi          e\n" + rows;
  const std::string example = std::string(VORTLIN_EXAMPLE_WINGS) + "/elliptic.toml";
  const ProgramRun r = run(shellquoted(example) + " --alpha 0:10:5");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "vortlin-wing: " + example + "\n" + table);
  const std::string page = slurp(VORTLIN_WING_FILE_PAGE);
  EXPECT_NE(page.find("```text\nvortlin-wing: examples/wings/elliptic.toml\n" + table + "```\n"),
            std::string::npos)
      << "the reference page's table is not\n" << table;
}

TEST_F(Program, JsonAndCsvCarryTheSameTheoryToFullPrecision) {
  const ProgramRun r = run("ellipse.toml --alpha 4 --alpha 8 --json --csv 'polar of the wing.csv'");
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  const double clalpha = 2 * std::numbers::pi / 1.25;
  EXPECT_EQ(j["title"], "Elliptic planform");
  EXPECT_TRUE(j["symmetric"].get<bool>());
  EXPECT_NEAR(j["cl_alpha"].get<double>(), clalpha, 1e-5);
  ASSERT_EQ(j["angles"].size(), 2u);
  EXPECT_EQ(j["angles"][1]["alpha"], 8.0);
  EXPECT_NEAR(j["angles"][1]["cl"].get<double>(), clalpha * 8 * std::numbers::pi / 180, 1e-6);
  EXPECT_NEAR(j["angles"][1]["e"].get<double>(), 1.0, 1e-9);
  EXPECT_EQ(j["deck"], nullptr);
  const std::string csv = slurp(path("polar of the wing.csv"));
  ASSERT_TRUE(csv.starts_with("alpha,cl,cdi,e,rolling_moment\n4,0.")) << csv;
  // The CSV's CL reads back as the JSON's, to the last bit.
  const std::size_t second = csv.find("\n8,");
  ASSERT_NE(second, std::string::npos) << csv;
  EXPECT_EQ(std::stod(csv.substr(second + 3)), j["angles"][1]["cl"].get<double>());
}

// Equivalent wings written differently in the file give the same solution:
// the reader's sides, signs and deflections, checked through the program.
class Equivalent : public Program {
protected:
  nlohmann::json solved(const std::string& name, const std::string& text,
                        const std::string& alphas) {
    write(name, text);
    const ProgramRun r = run(name + " --json " + alphas);
    EXPECT_EQ(r.status, 0) << r.err;
    return nlohmann::json::parse(r.out, nullptr, false);
  }
};

// A flap over the whole span lowers the zero-lift angle everywhere by
// effectiveness times deflection: the wing at alpha is the plain wing at
// alpha + 0.5 * 6 degrees.
TEST_F(Equivalent, AFlapOverTheWholeSpanIsAHigherAngle) {
  const std::string wing = "span = 10\n[[station]]\ny = 0\nchord = 1.6\n[[station]]\ny = 5\n"
                           "chord = 0.8\n";
  const nlohmann::json flapped =
      solved("flapped.toml",
             wing + "[[control]]\nfrom = 0\nto = 5\neffectiveness = 0.5\ndeflection = 6\n",
             "--alpha 2");
  const nlohmann::json plain = solved("plain.toml", wing, "--alpha 5");
  EXPECT_NEAR(flapped["angles"][0]["cl"].get<double>(), plain["angles"][0]["cl"].get<double>(),
              1e-9);
  EXPECT_NEAR(flapped["alpha_zero_lift_controls_as_set"].get<double>(), -3.0, 1e-9);
  EXPECT_NEAR(flapped["alpha_zero_lift"].get<double>(), 0.0, 1e-9);
}

// A symmetric wing given over its whole span has the same lift and drag;
// ailerons deflected opposite ways add no lift and roll it, the right one
// up rolling it right wing down (a positive moment).
TEST_F(Equivalent, AnAsymmetricFileOfASymmetricWingAndItsAilerons) {
  const std::string stations =
      "[[station]]\ny = -5\nchord = 0.8\n[[station]]\ny = 0\nchord = 1.6\n"
      "[[station]]\ny = 5\nchord = 0.8\n";
  const auto ailerons = [](double right) {
    return "[[control]]\nname = \"left\"\nfrom = -5\nto = -4\neffectiveness = 0.4\n"
           "deflection = " + formatted("%g", -right) +
           "\n[[control]]\nname = \"right\"\nfrom = 4\nto = 5\neffectiveness = 0.4\n"
           "deflection = " + formatted("%g", right) + "\n";
  };
  const nlohmann::json half = solved(
      "half.toml", "span = 10\n[[station]]\ny = 0\nchord = 1.6\n[[station]]\ny = 5\nchord = 0.8\n",
      "--alpha 4");
  const nlohmann::json whole = solved("whole.toml", "span = 10\nsymmetric = false\n" + stations,
                                      "--alpha 4");
  const nlohmann::json up = solved(
      "up.toml", "span = 10\nsymmetric = false\n" + stations + ailerons(-10), "--alpha 4");
  const double cl = half["angles"][0]["cl"].get<double>();
  EXPECT_NEAR(whole["angles"][0]["cl"].get<double>(), cl, 1e-6 * cl);
  EXPECT_NEAR(whole["angles"][0]["cdi"].get<double>(), half["angles"][0]["cdi"].get<double>(),
              1e-5 * half["angles"][0]["cdi"].get<double>());
  EXPECT_NEAR(whole["angles"][0]["rolling_moment"].get<double>(), 0.0, 1e-9);
  EXPECT_NEAR(up["angles"][0]["cl"].get<double>(), cl, 1e-6 * cl);
  const double roll = up["angles"][0]["rolling_moment"].get<double>();
  EXPECT_GT(roll, 1e-3);
  // The table's row ends in the same moment, with its sign.
  const ProgramRun table = run("up.toml --alpha 4");
  EXPECT_NE(table.out.find(formatted("%13.6f", roll) + "\n"), std::string::npos) << table.out;
}

// Each error: one line "vortlin-wing: ..." on standard error, the usage
// only after a bad command line, and the status of its kind.
struct ErrorCase {
  const char* name;
  std::string args;  // "@" here and in err stands for the scratch folder
  int status;
  std::string err;
  bool usage;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class ProgramErrors : public Program, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ProgramErrors, AreOneLineWithTheirStatus) {
  const ErrorCase& c = GetParam();
  const auto placed = [this](std::string text) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@')) {
      text.replace(at, 1, dir_);
    }
    return text;
  };
  const ProgramRun r = run(placed(c.args));
  std::string err = placed(c.err);
  if (c.usage) err += vortlinwingtool::usage();
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramErrors,
    ::testing::Values(
        ErrorCase{"missing_file", "none.toml", 1,
                  "vortlin-wing: none.toml: No such file or directory\n", false},
        ErrorCase{"missing_file_by_its_full_path", shellquoted("@none.toml"), 1,
                  "vortlin-wing: @none.toml: No such file or directory\n", false},
        ErrorCase{"a_folder", "..", 1, "vortlin-wing: ..: Is a directory\n", false},
        ErrorCase{"a_name_tried_with_toml_appended", "noangle", 1,
                  "vortlin-wing: noangle.toml: no angle of attack: give alpha in the file or "
                  "--alpha\n",
                  false},
        ErrorCase{"a_misspelt_key", "misspelt.toml", 1,
                  "vortlin-wing: misspelt.toml:4:3: unknown key 'chrod' in the wing file (title, "
                  "span, symmetric, alpha, cl_max, chord, twist, lift_slope, zero_lift_angle, "
                  "station, control)\n",
                  false},
        ErrorCase{"no_angle", "noangle.toml", 1,
                  "vortlin-wing: noangle.toml: no angle of attack: give alpha in the file or "
                  "--alpha\n",
                  false},
        ErrorCase{"no_wing", "--json", 2, "vortlin-wing: no wing file given\n", true},
        ErrorCase{"unknown_option", "ellipse.toml --points 8", 2,
                  "vortlin-wing: unknown option --points\n", true},
        ErrorCase{"a_bad_angle", "ellipse.toml --alpha 5deg", 2,
                  "vortlin-wing: --alpha needs a number of degrees or FROM:TO:STEP, not 5deg\n",
                  true}));

// "--csv -" puts the rows on standard output in place of the table: at zero
// lift the elliptic wing has no drag and e is 1.
TEST_F(Program, CsvOnStandardOutputReplacesTheTable) {
  const ProgramRun r = run("ellipse.toml --alpha 0 --csv -");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "alpha,cl,cdi,e,rolling_moment\n0,0,0,1,0\n");
}

TEST_F(Program, AFileThatCannotBeWrittenFailsAfterTheTable) {
  const ProgramRun r = run("ellipse.toml --alpha 5 --svg 'no such folder/wing.svg'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vortlin-wing: no such folder/wing.svg: No such file or directory\n");
  EXPECT_TRUE(r.out.starts_with("vortlin-wing: ellipse.toml\nElliptic planform\n")) << r.out;
}

TEST_F(Program, HelpAndVersionGoToStandardOutput) {
  ProgramRun r = run("--alpha 5 -h");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with("usage: vortlin-wing WING.toml ")) << r.out;
  EXPECT_EQ(r.err, "");
  r = run("--version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "vortlin-wing " VORTLIN_PROJECT_VERSION "\n");
}

TEST_F(Program, TheDrawingShowsThePlanformItsFlapTheLoadingsAndTheSectionCl) {
  write("flapped.toml",
        "title = \"Flap & <cl_max>\"\nspan = 10\nchord = 1.2\ncl_max = 1.1\n"
        "station = [{ y = 0 }, { y = 5, chord = 0.6 }]\n"
        "[[control]]\nname = \"inner flap\"\nfrom = 0\nto = 2\neffectiveness = 0.5\n"
        "deflection = 8\n");
  const ProgramRun r = run("flapped.toml --alpha 5 --svg 'the wing.svg'");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = slurp(path("the wing.svg"));
  EXPECT_TRUE(svg.starts_with("<?xml")) << svg.substr(0, 40);
  EXPECT_TRUE(svg.ends_with("</svg>\n"));
  for (const char* id : {"planform", "control-1", "loading", "elliptic", "section-cl", "cl-max"}) {
    EXPECT_NE(svg.find("id=\"" + std::string(id) + "\""), std::string::npos) << id;
  }
  EXPECT_NE(svg.find(">inner flap</text>"), std::string::npos);
  EXPECT_NE(svg.find("<title>Flap &amp; &lt;cl_max&gt;</title>"), std::string::npos);
  EXPECT_EQ(svg.find("nan"), std::string::npos);
  if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no rsvg-convert";
  }
  const std::string render = "rsvg-convert " + shellquoted(path("the wing.svg")) + " -o " +
                             shellquoted(path("the wing.png")) + " 2>&1";
  EXPECT_EQ(std::system(render.c_str()), 0);
}

// The deck of each example wing: vortlin reads it and ends normally, and
// its CL is the solution's within 0.1 %; the check of the report agrees.
class ExampleDeck : public Program, public ::testing::WithParamInterface<const char*> {};

double reportcl(const std::string& report) {
  const std::size_t at = report.rfind("CL=");
  return at == std::string::npos ? std::nan("") : std::stod(report.substr(at + 3));
}

TEST_P(ExampleDeck, RunsThroughVortlinWithTheSolutionsLift) {
  const std::string wing = std::string(VORTLIN_EXAMPLE_WINGS) + "/" + GetParam() + ".toml";
  ProgramRun r = run(shellquoted(wing) + " --deck 'the deck.ccl' --json");
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  const double cl = j["angles"][0]["cl"].get<double>();
  EXPECT_EQ(j["deck"]["agree"], true) << j["deck"]["verdict"];
  const std::string command = "cd " + shellquoted(dir_) + " && " + shellquoted(VORTLIN_PROGRAM) +
                              " 'the deck.ccl' </dev/null >console 2>&1";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0) << slurp(path("console"));
  const double vortlincl = reportcl(slurp(path("vortlin.out")));
  EXPECT_NEAR(vortlincl, cl, 1e-3 * std::fabs(cl)) << GetParam();
  // The table's "vortlin's CL" is the report's, to its five decimals.
  EXPECT_NEAR(vortlincl, j["deck"]["cl"].get<double>(), 5e-6);
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleDeck,
                         ::testing::Values("rectangular", "tapered", "elliptic", "flap",
                                           "aileron"));

}  // namespace
