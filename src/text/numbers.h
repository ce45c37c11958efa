// SPDX-License-Identifier: MIT
#ifndef KORVEL_TEXT_NUMBERS_H_
#define KORVEL_TEXT_NUMBERS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace korvel {

// The text form of an integer of any width: a blank or "-", then the
// digits without leading zeros (" 7", "-7", " 0", "-32768"). The printed
// form adds one blank after the digits.
std::string FormatNumber(std::int64_t value);

// Reads a number from the front of `text` as DOS BASIC's VAL does: leading
// blanks, tabs and line feeds skipped; "&H" hexadecimal and "&O" or "&"
// octal (a value of 16 bits taken as signed, so "&HFFFF" is -1); otherwise
// decimal with blanks, tabs, CR and LF ignored throughout, an optional sign,
// at most one ".", an optional "E" or "D" exponent, 18 significant digits.
// Reading stops at the first character that does not fit; no digit gives 0.
// Raises 13 when a "%" follows a number that is not a 16-bit integer, or a
// "&" one that is not a 32-bit integer; 6 when a hexadecimal or octal number
// exceeds 32 bits.
double ParseNumber(std::string_view text);

// k64 is for figures that come from outside (sizes and counts of a
// listing), held wide so that the true figure is compared and shown.
enum class IntWidth { k16, k32, k64 };

// The nearest integer, an exact half going to the even one. Raises 6 when
// the result does not fit the width (the destination then keeps its value).
std::int64_t RoundToInteger(double value, IntWidth width);

}  // namespace korvel

#endif  // KORVEL_TEXT_NUMBERS_H_
