#include "common/rounding.h"

#include <charconv>
#include <cmath>
#include <iterator>

namespace quillet {

double round_half_even(double x) {
  if (!std::isfinite(x)) return x;
  double floor = std::floor(x);
  double diff = x - floor;
  if (diff > 0.5) return floor + 1.0;
  if (diff < 0.5) return floor;
  return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

double round_to(double x, int digits) {
  if (!std::isfinite(x)) return x;
  // Fast path: x scaled by 10^digits (an exact double for these digits) is rounded to a whole
  // number n in binary. The product's own rounding is monotonic and a half (k + 0.5) is a double
  // below 2^52, so a product that did not land on a half lies on the same side of it as the
  // exact product: n is the decimal rounding of the exact value, and n / 10^digits, a correctly
  // rounded division, is the double nearest that decimal, which is what the text path gives. A
  // product on a half (a tie or a near-tie) takes the text path.
  static constexpr double SCALES[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  if (digits >= 0 && digits < static_cast<int>(std::size(SCALES))) {
    const double scale = SCALES[digits];
    const double scaled = x * scale;
    if (std::fabs(scaled) < 0x1p52 && scaled - std::floor(scaled) != 0.5) return std::round(scaled) / scale;
  }
  char buf[512];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, digits);
  if (res.ec != std::errc()) return x;
  double out = x;
  std::from_chars(buf, res.ptr, out);
  return out;
}

}  // namespace quillet
