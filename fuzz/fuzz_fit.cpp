// The fit, the drag and the rebuilt loading on small arbitrary loadings.
//
// Input layout (missing bytes read as zero):
//   byte 0: number of stations              byte 1: number of terms
//           (0 to 12 for most values, up to 40 for the highest sixteen,
//           so that most systems are small and some pass the elimination's
//           64-column panels)
//   byte 2: bit 0 the symmetric flag, bit 1 a load array one short
//   then the span and the stations and loads as raw 32-bit floats, so that
//   NaN, infinities, subnormals and repeated stations all come up.
//
// Beyond the sanitizers: each fit reports its condition estimate exactly
// once, no drag is negative (it is a sum of squares times span squared), and
// the program's fast elimination gives the reference's coefficients and
// estimate (not-a-number counts as equal to not-a-number whatever its bits).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vortlin/vortlindrag.hpp"

namespace {

constexpr std::size_t maxstations = 40;
constexpr std::size_t maxterms = 40;
constexpr std::size_t smallcount = 12;

// A count from one byte: small for the first 240 values, where a fit takes
// microseconds, larger for the last sixteen.
std::size_t count(std::uint8_t b, std::size_t most) {
  if (b < 240) return b % (smallcount + 1);
  return smallcount + 1 + (b - 240u) * (most - smallcount - 1) / 15u;
}

class Input {
public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  float real() {
    std::uint8_t bytes[4];
    for (auto& b : bytes) b = byte();
    float value = 0.0f;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }

private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

struct Loading {
  std::vector<float> y, ccl;
  float span = 1.0f;
  std::int32_t symloading = 1;
  std::int32_t nterms = 0;
};

Loading loadingfrom(Input& in) {
  Loading l;
  const std::size_t npts = count(in.byte(), maxstations);
  l.nterms = static_cast<std::int32_t>(count(in.byte(), maxterms));
  const std::uint8_t flags = in.byte();
  l.symloading = flags & 1;
  const bool loadmissing = (flags & 2) != 0 && npts > 0;
  l.span = in.real();
  for (std::size_t i = 0; i < npts; ++i) {
    l.y.push_back(in.real());
    l.ccl.push_back(in.real());
  }
  if (loadmissing) l.ccl.pop_back();
  return l;
}

// A context that counts the condition records it is given.
struct CountingContext {
  int records = 0;
  float last = 0.0f;
  vortlindrag::Context ctx;
  explicit CountingContext(vortlindrag::Kernel kernel) {
    ctx.conditionrecord = [this](float cond) {
      ++records;
      last = cond;
    };
    ctx.kernel = kernel;
  }
  CountingContext(const CountingContext&) = delete;
  CountingContext& operator=(const CountingContext&) = delete;
};

void expectonerecord(CountingContext& counting) {
  if (counting.records != 1) std::abort();
  counting.records = 0;
}

void checkdrag(float drag) {
  if (drag < 0.0f) std::abort();
}

bool same(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The fit with the reference elimination: the same coefficients, the same
// condition estimate.
void checkagainstreference(const Loading& l, const std::vector<float>& coeff, float cond) {
  std::vector<float> reference(coeff.size());
  float referencecond = 0.0f;
  vortlindrag::Context ctx;
  ctx.kernel = vortlindrag::Kernel::reference;
  ctx.conditionrecord = [&referencecond](float c) { referencecond = c; };
  vortlindrag::computefouriercoefficients(l.y, l.ccl, l.span, l.symloading, reference, ctx);
  if (!same(cond, referencecond)) std::abort();
  for (std::size_t j = 0; j < coeff.size(); ++j) {
    if (!same(coeff[j], reference[j])) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const Loading l = loadingfrom(in);
  CountingContext counting(vortlindrag::Kernel::automatic);

  std::vector<float> coeff(static_cast<std::size_t>(l.nterms));
  vortlindrag::computefouriercoefficients(l.y, l.ccl, l.span, l.symloading, coeff, counting.ctx);
  expectonerecord(counting);
  checkagainstreference(l, coeff, counting.last);
  checkdrag(vortlindrag::dragfromcoefficients(l.symloading, coeff, l.span, counting.ctx));
  if (counting.records != 0) std::abort();  // the drag fits nothing

  // The one-call functions wrap the same fit: small systems show all they
  // can go wrong in, and leave the time for the fits the large ones need.
  if (l.y.size() + static_cast<std::size_t>(l.nterms) <= 2 * smallcount) {
    checkdrag(vortlindrag::symmetricloadinginduceddrag(l.y, l.ccl, l.span, l.nterms, counting.ctx));
    expectonerecord(counting);
    checkdrag(
        vortlindrag::asymmetricloadinginduceddrag(l.y, l.ccl, l.span, l.nterms, counting.ctx));
    expectonerecord(counting);
  }

  // The inverse operation on the fitted coefficients, and the array filling.
  std::vector<float> y(l.y.size()), ccl(l.y.size() + in.byte() % 3);
  vortlindrag::defineloadingfromfouriercoeff(coeff, l.span, l.symloading, y, ccl, counting.ctx);
  std::vector<float> x(in.byte() % 50);
  vortlindrag::fillarray(in.real(), in.real(), x, in.byte() % 6, counting.ctx);
  if (counting.records != 0) std::abort();
  return 0;
}
