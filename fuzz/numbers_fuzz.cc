// SPDX-License-Identifier: MIT
// ParseNumber and RoundToInteger over any text: each either answers or
// raises one of its own codes; a rounded value is the nearest integer and
// fits its width, and only a value beyond the width is refused.
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "text/failure.h"
#include "text/numbers.h"

using namespace korvel;

namespace {

struct Width {
  IntWidth width;
  std::int64_t low, high;
};

constexpr Width kWidths[] = {
    {IntWidth::k16, INT16_MIN, INT16_MAX},
    {IntWidth::k32, INT32_MIN, INT32_MAX},
    {IntWidth::k64, INT64_MIN, INT64_MAX},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  double value = 0;
  try {
    value = ParseNumber(text);
  } catch (const Failure& failure) {
    fuzz::Require(failure.code == ErrorCode::kTypeMismatch || failure.code == ErrorCode::kOverflow,
                  "ParseNumber raised a code of another operation", text);
    return 0;
  }
  fuzz::Require(!std::isnan(value), "ParseNumber gave NaN", text);
  if (!text.empty() && text.size() <= 15 &&
      text.find_first_not_of("0123456789") == std::string::npos) {
    fuzz::Require(value == static_cast<double>(std::stoll(text)), "digits read wrong", text);
  }
  for (const Width& w : kWidths) {
    const double nearest = std::nearbyint(value);
    // The highest 64-bit value is no double; 2^63 is the first beyond it.
    const bool fits = nearest >= static_cast<double>(w.low) &&
                      (w.width == IntWidth::k64 ? nearest < 9223372036854775808.0
                                                : nearest <= static_cast<double>(w.high));
    try {
      std::int64_t rounded = RoundToInteger(value, w.width);
      fuzz::Require(fits, "a value beyond the width was taken", text);
      fuzz::Require(rounded >= w.low && rounded <= w.high, "outside its width", text);
      fuzz::Require(std::fabs(static_cast<double>(rounded) - value) <= 0.5, "not the nearest",
                    text);
    } catch (const Failure& failure) {
      fuzz::Require(failure.code == ErrorCode::kOverflow, "RoundToInteger raised another code");
      fuzz::Require(!fits, "a value within the width was refused", text);
    }
  }
  return 0;
}
