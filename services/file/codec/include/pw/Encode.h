// Binary data inside the text lines of the protocol: a header "<UUE><n>", n being the number of
// bytes, then four printable characters (codes 33 to 96, never a blank) for every three bytes.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace pw {

// UUDecode's answer when the text is not a valid text form.
inline constexpr int kUUInvalid = -1;
// UUDecode's answer when the header counts more bytes than the caller can take.
inline constexpr int kUUTooLong = -2;

// The text form of count bytes.
std::string UUEncode(const void* bytes, std::size_t count);
// The same appended to out.
void UUEncodeTo(std::string& out, const void* bytes, std::size_t count);
inline std::string UUEncode(std::string_view bytes) { return UUEncode(bytes.data(), bytes.size()); }

// Decodes a text form into buffer and returns the number of bytes, kUUInvalid for a text that
// is not a valid text form (wrong header, a count that is no decimal number of 0 or more, or data
// of the wrong length), or kUUTooLong when the header's count exceeds limit. Nothing is written
// unless the whole text is valid and its count within limit.
int UUDecode(std::string_view text, unsigned char* buffer, std::size_t limit);
// The same into a string, which is left as it was on failure.
int UUDecode(std::string_view text, std::string& out, std::size_t limit);

// One 6-bit value as its character: 0 as "`", 1 to 63 as the codes 33 to 95.
char UUEncodeChar(unsigned value);
// The 6-bit value of a character: (code - 32) & 0x3F.
unsigned UUDecodeChar(char c);
// Three bytes as four characters, and back.
std::array<char, 4> UUEncodeGroup(unsigned char a, unsigned char b, unsigned char c);
std::array<unsigned char, 3> UUDecodeGroup(const char* four);

}  // namespace pw
