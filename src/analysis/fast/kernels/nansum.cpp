// The NaN sum in portable C++ (see nansum.hpp).
#include "analysis/fast/kernels/nansum.hpp"

#include <algorithm>

namespace vortlindrag::detail::kernels {

bool nanterms(const float* a, const std::uint32_t* wkey, const std::uint32_t* wkind,
              std::int32_t count, std::uint32_t& best, bool& invalid) {
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint32_t abits = bitsof(a[i]);
    const std::uint32_t akind = kindof(abits);
    // A quiet NaN has kind zero, so it passes here and only its key counts. On this return best
    // and invalid may already include earlier terms, so the caller has to drop both.
    if (((akind | wkind[i]) & leftoutkind) != 0) return false;
    const bool zerotimesinfinity = ((akind & zerokind) != 0 && (wkind[i] & infinitekind) != 0) ||
                                   ((akind & infinitekind) != 0 && (wkind[i] & zerokind) != 0);
    invalid = invalid || zerotimesinfinity;
    best = std::max({best, nankey(abits), wkey[i], zerotimesinfinity ? nankey(defaultnan) : 0u});
  }
  return true;
}

NanSum nansumportable(std::uint32_t sum, const float* a, const std::uint32_t* wkey,
                      const std::uint32_t* wkind, std::int32_t count) {
  // The sum must be a quiet NaN, since anything else has key zero. Positive bits 0x7FC00000 give
  // key 0xFF800001, which bitsofnankey turns back unchanged.
  std::uint32_t best = nankey(sum);
  bool invalid = false;
  if (!nanterms(a, wkey, wkind, count, best, invalid)) return {};
  return {true, bitsofnankey(best), invalid};
}

}  // namespace vortlindrag::detail::kernels
