// SPDX-License-Identifier: MIT
#include "text/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "text/failure.h"

namespace korvel {
namespace {

constexpr int kSignificantDigits = 18;
constexpr long kExponentCap = 100000;  // far past the range of a double

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int DigitValue(char c, int radix) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  return value < radix ? value : -1;
}

// The type characters that may follow a number: "%" asks for a 16-bit
// integer, "&" for a 32-bit one; "#" and "!" are accepted as they stand.
void CheckTypeCharacter(char type, bool integral, double value) {
  if (type == '%' && !(integral && value >= -32768 && value <= 32767)) {
    RaiseError(ErrorCode::kTypeMismatch);
  }
  if (type == '&' && !(integral && value >= -2147483648.0 && value <= 2147483647.0)) {
    RaiseError(ErrorCode::kTypeMismatch);
  }
}

// "&H1F", "&O17", "&17": digits up to the first that does not fit, no
// blanks skipped.
double ParseRadix(std::string_view text, std::size_t i) {
  int radix = 8;
  if (i < text.size() && (text[i] == 'H' || text[i] == 'h')) {
    radix = 16;
    ++i;
  } else if (i < text.size() && (text[i] == 'O' || text[i] == 'o')) {
    ++i;
  }
  std::uint64_t value = 0;
  bool too_big = false;
  for (int digit; i < text.size() && (digit = DigitValue(text[i], radix)) >= 0; ++i) {
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    if (value > 0xFFFFFFFFu) too_big = true, value = 0xFFFFFFFFu;
  }
  if (too_big) RaiseError(ErrorCode::kOverflow);
  double result =
      value <= 0xFFFFu ? static_cast<std::int16_t>(value) : static_cast<std::int32_t>(value);
  if (i < text.size()) CheckTypeCharacter(text[i], true, result);
  return result;
}

class DecimalScanner {
 public:
  DecimalScanner(std::string_view text, std::size_t start) : text_(text), i_(start) {}

  // The next character that counts, blanks and line breaks passed over;
  // '\0' at the end (a NUL in the text ends the number just the same).
  char Peek() {
    while (i_ < text_.size() &&
           (text_[i_] == ' ' || text_[i_] == '\t' || text_[i_] == '\r' || text_[i_] == '\n')) {
      ++i_;
    }
    return i_ < text_.size() ? text_[i_] : '\0';
  }
  void Take() { ++i_; }

 private:
  std::string_view text_;
  std::size_t i_;
};

double ParseDecimal(std::string_view text, std::size_t start) {
  DecimalScanner scan(text, start);
  bool negative = false;
  if (char c = scan.Peek(); c == '+' || c == '-') {
    negative = c == '-';
    scan.Take();
  }
  std::string digits;  // significant digits, without leading zeros
  long scale = 0;      // power of ten that the digits are to be multiplied by
  bool any_digit = false, seen_point = false, has_exponent = false;
  for (char c = scan.Peek();; c = scan.Peek()) {
    if (IsDigit(c)) {
      any_digit = true;
      if (digits.empty() && c == '0') {
        if (seen_point) --scale;
      } else if (digits.size() < kSignificantDigits) {
        digits += c;
        if (seen_point) --scale;
      } else if (!seen_point) {
        ++scale;  // a digit past the eighteenth only scales the value
      }
    } else if (c == '.' && !seen_point) {
      seen_point = true;
    } else {
      break;
    }
    scan.Take();
  }
  long exponent = 0;
  if (char c = scan.Peek(); c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    has_exponent = true;
    scan.Take();
    bool exponent_negative = false;
    if (char sign = scan.Peek(); sign == '+' || sign == '-') {
      exponent_negative = sign == '-';
      scan.Take();
    }
    for (char d = scan.Peek(); IsDigit(d); d = scan.Peek()) {
      if (exponent < kExponentCap) exponent = exponent * 10 + (d - '0');
      scan.Take();
    }
    if (exponent_negative) exponent = -exponent;
  }
  double value = 0;
  if (any_digit && !digits.empty()) {
    std::string literal = digits + "e" + std::to_string(scale + exponent);
    value = std::strtod(literal.c_str(), nullptr);
  }
  if (negative) value = -value;
  if (value == 0) value = 0;  // no negative zero
  CheckTypeCharacter(scan.Peek(), !seen_point && !has_exponent, value);
  return value;
}

}  // namespace

std::string FormatNumber(std::int64_t value) {
  char buffer[24];
  buffer[0] = value < 0 ? '-' : ' ';
  // The magnitude in unsigned arithmetic, so that the most negative value
  // comes out whole.
  std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  auto result = std::to_chars(buffer + 1, buffer + sizeof buffer, magnitude);
  return std::string(buffer, result.ptr);
}

double ParseNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  if (i < text.size() && text[i] == '&') return ParseRadix(text, i + 1);
  return ParseDecimal(text, i);
}

std::int64_t RoundToInteger(double value, IntWidth width) {
  double rounded = std::nearbyint(value);  // the default mode rounds halves to even
  bool fits = false;
  switch (width) {
    case IntWidth::k16:
      fits = rounded >= -32768.0 && rounded <= 32767.0;
      break;
    case IntWidth::k32:
      fits = rounded >= -2147483648.0 && rounded <= 2147483647.0;
      break;
    case IntWidth::k64:
      fits = rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0;
      break;
  }
  if (!fits) RaiseError(ErrorCode::kOverflow);
  return static_cast<std::int64_t>(rounded);
}

}  // namespace korvel
