/*
 * Scrambles text with a repeating key and finds that key: ScrambleKey takes it from the file named
 * in the registry, or uses the built-in key when no file is named. Text comes back only with the
 * key it was scrambled with.
 */
#include "pw/KvScramble.h"

#include <exception>

#include "plat/lockedfile.h"
#include "plat/registry.h"
#include "pw/Exception.h"
#include "pw/KvTrace.h"

namespace pw {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// Applying it twice with one key restores text that has no zero byte: hex 41 with key byte 80
// becomes C1, and C1 becomes 41 again. The key is walked from its last byte to its first and then
// round again, so a three-byte key is used in the order 2, 1, 0, 2.
std::string ScrambleText(const std::string& S, const std::string& Key) {
  Trace(551);
  std::string result = S;
  if (S.empty() || Key.empty()) return result;
  size_t k = Key.size();
  for (size_t i = 0; i < result.size(); ++i) {
    k = k == 0 ? Key.size() - 1 : k - 1;
    // Equal bytes stay as they are, so that no zero byte can appear.
    if (result[i] != Key[k]) result[i] = static_cast<char>(result[i] ^ Key[k]);
  }
  return result;
}

const std::string& BuiltInScrambleKey() {
  static const std::string key = "\xC5\x9A\xE3\xB7\x8D\xF1\xA6\xD4\x93\xEC\xB8";
  return key;
}

std::string ReadScrambleKeyFile(const std::filesystem::path& File) {
  auto invalid = [&](const std::string& why) {
    return Exception("Invalid scrambling key file " + File.string() + ": " + why);
  };
  std::optional<std::string> text;
  try {
    text = plat::readLockedFile(File);
  } catch (const std::exception& e) {
    throw invalid(e.what());
  }
  if (!text) throw invalid("the file does not exist");
  std::string key;
  for (size_t i = 0; i < text->size();) {
    if (IsSeparator((*text)[i])) {
      ++i;
      continue;
    }
    int hi = HexDigit((*text)[i]);
    // A lone last digit gets -1 here and is refused, as is "8 0", because separators may stand
    // only between pairs.
    int lo = i + 1 < text->size() ? HexDigit((*text)[i + 1]) : -1;
    if (hi < 0 || lo < 0) throw invalid("expected pairs of hexadecimal digits");
    // The top bit must be set, so "7F" is refused; an ASCII byte then scrambles to 80 or above and
    // cannot become a line break.
    if (hi < 8) throw invalid("every key byte must be 80 to FF");
    key += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  if (key.empty()) throw invalid("the key is empty");
  return key;
}

std::string ScrambleKey() {
  std::optional<std::string> file;
  try {
    if (auto settings = plat::RegKey::open(plat::RegRoot::LocalMachine, kScrambleKeyRegistryKey))
      file = settings->stringValue(kScrambleKeyFileValue);
  } catch (const std::exception& e) {
    throw Exception(std::string("Cannot read the scrambling key setting: ") + e.what());
  }
  if (!file || file->empty()) return BuiltInScrambleKey();
  // A named file that cannot be used throws; falling back to the built-in key would garble text
  // scrambled with the file's key.
  return ReadScrambleKeyFile(*file);
}

}  // namespace pw
