// Version records of program files.
//
// Every program the build makes carries its version as four 16-bit numbers in the ELF section
// ".pwversion" (see cmake/version.cpp.in). The reader finds that section through the file's section
// headers, so a program's version is known without running it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace plat {

using VersionRecord = std::array<std::uint16_t, 4>;

// The version record of the file, or nothing when the file has none: not an ELF file, no such
// section, a damaged or truncated file, or a file that cannot be read (the last error then tells
// why; it is kErrorSuccess for a readable file without a record).
std::optional<VersionRecord> readVersionRecord(const std::string& file);

}  // namespace plat
