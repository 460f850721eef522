#pragma once

#include <cstdint>
#include <string>

namespace sorvane::mhl {

// The value of one hex digit (either case), or -1 for any other character.
int hex_digit_value(char digit);

// Appends the byte as two hex digits, lower or upper case.
enum class HexCase { lower, upper };
void append_hex_byte(std::string& text, std::uint8_t byte, HexCase letters);

}  // namespace sorvane::mhl
