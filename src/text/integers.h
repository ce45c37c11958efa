// SPDX-License-Identifier: MIT
#ifndef KORVEL_TEXT_INTEGERS_H_
#define KORVEL_TEXT_INTEGERS_H_

#include <cstdint>

namespace korvel {

// The program's integers are 16- and 32-bit and wrap in two's complement,
// as DOS BASIC's do without overflow checks. The arithmetic is done wide and
// narrowed here; C++20 defines the narrowing as modular.
constexpr std::int16_t Wrap16(std::int64_t value) { return static_cast<std::int16_t>(value); }
constexpr std::int32_t Wrap32(std::int64_t value) { return static_cast<std::int32_t>(value); }

}  // namespace korvel

#endif  // KORVEL_TEXT_INTEGERS_H_
