// Byte-exact helpers for code page 950 (Big5) text. The database layer keeps text as the bytes
// the database holds; conversion to Unicode is for the window's edge only.
#pragma once

#include <string>
#include <string_view>

namespace big5 {

// True when b can start a double-byte character (0x81..0xFE).
constexpr bool IsLeadByte(unsigned char b) {
    return b >= 0x81 && b <= 0xFE;
}

// Cuts text to at most maxBytes bytes, never leaving a lead byte without its trail byte:
// a double-byte character that would be split at the end is dropped whole.
std::string CutToWidth(std::string_view text, int maxBytes);

// Code page 950 bytes to UTF-8. Malformed bytes become U+FFFD; never fails.
std::string ToUtf8(std::string_view cp950);

// UTF-8 to code page 950. Characters that code page 950 lacks become '?'.
std::string FromUtf8(std::string_view utf8);

}  // namespace big5
