// The wing file reader on an arbitrary file, and the solver on what it
// reads, at a fixed small resolution so that each input stays quick.
//
// Each input also checks what was read: either an error that names the file
// or a wing the solver finds sound, every table and every control one value
// per station, a deflection and a range per control, the title one line.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vortlin/wing.hpp"
#include "wingtool/wingfile.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

void checkread(const vortlinwingtool::WingFile& file) {
  const vortlinwing::Wing& wing = file.wing;
  require(vortlinwing::wingerror(wing).empty());
  const std::size_t n = wing.y.size();
  require(n >= 2);
  require(wing.chord.size() == n && wing.twist.size() == n && wing.liftslope.size() == n &&
          wing.zeroliftangle.size() == n);
  require(file.deflections.size() == wing.controls.size());
  require(file.ranges.size() == wing.controls.size());
  for (const vortlinwing::Control& control : wing.controls) {
    require(control.alpha0perdegree.size() == n);
  }
  for (double alpha : file.alphas) require(std::isfinite(alpha));
  for (char c : file.title) require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const vortlinwingtool::WingRead read = vortlinwingtool::readwingtext(text, "wing.toml");
  if (!read.error.empty()) {
    require(read.error.starts_with("wing.toml"));
    return 0;
  }
  checkread(read.file);
  if (read.file.wing.y.size() > 64) return 0;  // the reader's work is done; the solve would be long
  vortlinwing::Resolution resolution;
  resolution.points = 32;
  const vortlinwing::WingSystem system(read.file.wing, resolution);
  const double alpha = read.file.alphas.empty() ? 5.0 : read.file.alphas.front();
  const vortlinwing::Solution solution = system.solve(alpha, read.file.deflections);
  require(solution.coeff.size() > 0);
  return 0;
}
