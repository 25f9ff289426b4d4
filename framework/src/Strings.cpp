/*
 * Trims, splits, replaces and escapes text, writes lines to the console, and reads files and
 * system error texts. The SplitFirst functions cut the first item off a string in place, so a
 * caller can walk a list by repeating the call on what remains. Failed console writes and file
 * reads raise Exception with the text of the last error; the file code stores errno as that error
 * first.
 */
#include "pw/Strings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "plat/console.h"
#include "plat/error.h"
#include "plat/sync.h"
#include "plat/text.h"
#include "plat/version.h"

namespace pw {

namespace {

// Control characters count as blanks along with the space. The parameter is unsigned so that bytes
// from 128 up are not negative and therefore not trimmed.
bool IsTrimmed(unsigned char c) { return c <= 32; }

// Skips leading spaces only, not tabs or other blanks, and gives an empty optional where
// parseDecimal finds no number.
std::optional<std::int32_t> ParseInt(std::string_view S) {
  std::size_t blanks = 0;
  while (blanks < S.size() && S[blanks] == ' ') ++blanks;
  return plat::parseDecimal<std::int32_t>(S.substr(blanks));
}

// The console lock lives as long as the process, so that threads still writing while the program
// ends find it intact.
plat::CriticalSection& ConsoleLock() {
  static plat::CriticalSection* lock = new plat::CriticalSection;
  return *lock;
}

}  // namespace

// The result points into the caller's text and is valid only as long as that is.
std::string_view TrimView(std::string_view S) {
  std::size_t lo = 0;
  std::size_t hi = S.size();
  while (lo < hi && IsTrimmed(static_cast<unsigned char>(S[lo]))) ++lo;
  while (hi > lo && IsTrimmed(static_cast<unsigned char>(S[hi - 1]))) --hi;
  return S.substr(lo, hi - lo);
}

std::string Trim(std::string_view S) { return std::string(TrimView(S)); }

int StrToInt(std::string_view S) {
  if (auto v = ParseInt(S)) return *v;
  throw EConvertError("'" + std::string(S) + "' is not an integer");
}

std::string LeftStr(std::string_view S, int N) {
  if (N <= 0) return {};
  return std::string(S.substr(0, static_cast<std::size_t>(N)));
}

std::string RightStr(std::string_view S, int N) {
  if (N <= 0) return {};
  std::size_t n = static_cast<std::size_t>(N);
  // Also keeps the subtraction below from wrapping around.
  if (n >= S.size()) return std::string(S);
  return std::string(S.substr(S.size() - n));
}

std::string RepeatStr(std::string_view S, int N) {
  std::string out;
  if (N <= 0) return out;
  out.reserve(S.size() * static_cast<std::size_t>(N));
  for (int i = 0; i < N; ++i) out.append(S);
  return out;
}

std::string PadRight(std::string_view S, int N) {
  if (N <= 0) return {};
  std::string out(S.substr(0, static_cast<std::size_t>(N)));
  // The result has exactly N characters: "abc" is cut to "ab" for 2 and gets two spaces for 5.
  out.resize(static_cast<std::size_t>(N), ' ');
  return out;
}

std::string ReplaceFirst(std::string_view Old, std::string_view S, std::string_view New) {
  std::string out(S);
  // An empty Old would be found at position 0, and New would be put in front of the text.
  if (Old.empty()) return out;
  std::size_t p = out.find(Old);
  if (p != std::string::npos) out.replace(p, Old.size(), New);
  return out;
}

// Gives what replacing the first occurrence again and again from the start of the text gives, in
// one pass: the text is out + S[i..], and no occurrence can start in it before `from`, because
// everything in front of the last replacement was searched already. Only the stretch around that
// replacement needs another look.
std::string ReplacesStr(std::string_view Old, std::string_view S, std::string_view New) {
  if (Old.empty()) return std::string(S);
  // With Old inside New each replacement would create the next occurrence, and the loop would not
  // end.
  if (New.find(Old) != std::string_view::npos) {
    throw ERecursiveReplace("Recursive call to ReplacesStr function not allowed");
  }
  const std::size_t L = Old.size();
  std::string out;
  std::size_t i = 0;
  std::size_t from = 0;
  // A new occurrence has to touch the place changed at q, so it can start at most L - 1 characters
  // before it.
  auto restartBefore = [L](std::size_t q) { return q >= L - 1 ? q - (L - 1) : 0; };
  for (;;) {
    if (from < out.size()) {
      std::string window = out.substr(from);
      // An occurrence that starts in out needs at most L - 1 characters from S to be complete.
      window.append(S.substr(i, L - 1));
      std::size_t p = window.find(Old);
      if (p != std::string::npos && from + p < out.size()) {
        std::size_t q = from + p;
        if (q + L <= out.size()) {
          out.replace(q, L, New);
        } else {
          // The occurrence runs across the seam, so i skips the part that lies in S. With Old
          // "ab", New empty and S "aabb", the first round leaves out "a" and i 3; the window "ab"
          // then matches at q 0, i becomes 0 + 2 - 1 further, which is 4, and the result is empty.
          i += q + L - out.size();
          out.resize(q);
          out.append(New);
        }
        from = restartBefore(q);
        continue;
      }
    }
    std::size_t p = S.find(Old, i);
    if (p == std::string_view::npos) {
      out.append(S.substr(i));
      return out;
    }
    out.append(S.substr(i, p - i));
    std::size_t q = out.size();
    out.append(New);
    i = p + L;
    from = restartBefore(q);
  }
}

std::string FirstToken(std::string_view S, std::string_view Delim) {
  std::string t = Trim(S);
  // An empty delimiter means no split: the whole trimmed text is the token.
  std::size_t p = Delim.empty() ? std::string::npos : t.find(Delim);
  if (p == std::string::npos) return t;
  return Trim(std::string_view(t).substr(0, p));
}

void SplitFirst(std::string_view& S, std::string_view Delim, std::string_view& Head) {
  std::string_view t = TrimView(S);
  std::size_t p = Delim.empty() ? std::string_view::npos : t.find(Delim);
  if (p == std::string_view::npos) {
    Head = t;
    S = {};
    return;
  }
  // With "," the text " a , b,c " gives the head "a" and leaves "b,c".
  Head = TrimView(t.substr(0, p));
  S = TrimView(t.substr(p + Delim.size()));
}

void SplitFirst(std::string& S, std::string_view Delim, std::string& Head) {
  std::string_view rest(S), head;
  SplitFirst(rest, Delim, head);
  // Both views point into S, so they are copied before S or Head is overwritten.
  std::string h(head), r(rest);
  Head = std::move(h);
  S = std::move(r);
}

// One scan marks every backslash + Delim as an escape; escapes are neither trimmed nor taken for
// delimiters. Head gets them as plain Delims, the rest keeps them escaped, so that the next call
// sees them again.
void SplitFirstEscaped(std::string& S, std::string_view Delim, std::string& Head) {
  std::string escape(1, '\\');
  escape.append(Delim);
  const std::size_t n = S.size();
  enum : unsigned char { kPlain, kEscapeStart, kEscapeRest };
  std::vector<unsigned char> mark(n, kPlain);
  for (std::size_t i = 0; i < n;) {
    if (S.compare(i, escape.size(), escape) == 0) {
      mark[i] = kEscapeStart;
      for (std::size_t k = 1; k < escape.size(); ++k) mark[i + k] = kEscapeRest;
      i += escape.size();
    } else {
      ++i;
    }
  }
  auto blank = [&](std::size_t k) { return mark[k] == kPlain && IsTrimmed(static_cast<unsigned char>(S[k])); };
  auto trimRange = [&](std::size_t& lo, std::size_t& hi) {
    while (lo < hi && blank(lo)) ++lo;
    while (hi > lo && blank(hi - 1)) --hi;
  };
  std::size_t lo = 0;
  std::size_t hi = n;
  trimRange(lo, hi);

  std::size_t p = std::string::npos;
  if (!Delim.empty()) {
    for (std::size_t k = S.find(Delim, lo); k != std::string::npos && k + Delim.size() <= hi;
         k = S.find(Delim, k + 1)) {
      bool plain = true;
      // A match that touches an escape does not split. With "," the text a\,b,c is passed over at
      // the first comma and cut at the second, which gives the head a,b and the rest c.
      for (std::size_t j = k; j < k + Delim.size() && plain; ++j) plain = mark[j] == kPlain;
      if (plain) {
        p = k;
        break;
      }
    }
  }

  // Without a plain delimiter the whole trimmed text becomes the head, and the rest stays empty.
  std::size_t headEnd = p == std::string::npos ? hi : p;
  std::size_t headLo = lo;
  trimRange(headLo, headEnd);
  std::string head;
  for (std::size_t k = headLo; k < headEnd;) {
    if (mark[k] == kEscapeStart) {
      head.append(Delim);
      k += escape.size();
    } else {
      head += S[k++];
    }
  }
  std::string rest;
  if (p != std::string::npos) {
    std::size_t restLo = p + Delim.size();
    std::size_t restHi = hi;
    trimRange(restLo, restHi);
    rest = S.substr(restLo, restHi - restLo);
  }
  S = std::move(rest);
  Head = std::move(head);
}

std::string StripQuotes(std::string_view S) {
  // At least two characters are needed, because a lone quote is its own front and back.
  if (S.size() >= 2 && (S.front() == '\'' || S.front() == '"') && S.back() == S.front()) {
    return std::string(S.substr(1, S.size() - 2));
  }
  return std::string(S);
}

// The first three characters have to form a number, or StrToInt raises EConvertError. "200 ready"
// gives 200 here and "ready" from GetResultData, which also skips the separator.
int GetResultCode(std::string_view Reply) { return StrToInt(Reply.substr(0, 3)); }

std::string GetResultData(std::string_view Reply) {
  if (Reply.size() <= 4) return {};
  return std::string(Reply.substr(4));
}

void ThreadSafeWriteln(std::string_view S) {
  try {
    std::string line;
    line.reserve(S.size() + 1);
    line.append(S);
    // The line break goes into the same write as the text, so lines from different threads do not
    // mix.
    line += '\n';
    std::lock_guard lock(ConsoleLock());
    // ProcessCommandLine relies on this raise to notice that there is no console.
    if (!plat::consoleWrite(line)) throw Exception(LastErrorText());
  } catch (...) {
    throw Exception("[ThreadSafeWriteln] " + CurrentExceptionMessage());
  }
}

std::string GetFileVersionText(const std::string& FileName) {
  auto v = plat::readVersionRecord(FileName);
  if (!v) return "0.0.0.0";
  return std::to_string((*v)[0]) + "." + std::to_string((*v)[1]) + "." + std::to_string((*v)[2]) + "." +
         std::to_string((*v)[3]);
}

std::string ReadFileToString(const std::string& FileName) {
  int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    plat::setLastErrorFromErrno(errno);
    throw Exception("Cannot open file \"" + FileName + "\". " + LastErrorText());
  }
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // A signal interrupted the call before it read anything, so it is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Stored before the close, which may change errno.
      plat::setLastErrorFromErrno(errno);
      ::close(fd);
      throw Exception("Cannot read file \"" + FileName + "\". " + LastErrorText());
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

std::string LastErrorText() {
  auto text = plat::findErrorText(plat::lastError());
  if (!text) return "Unknown error";
  // Made into a single line without closing dots or blanks, so that callers can build it into
  // their own sentences.
  std::string s = ReplacesStr("\r\n", *text, " ");
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n' || s.back() == '.')) s.pop_back();
  return s;
}

std::string EscapeControlChars(std::string_view S) {
  std::string out;
  out.reserve(S.size());
  for (char c : S) {
    // Unsigned, so that bytes from 128 up pass unchanged; a tab, for example, becomes [9].
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32) {
      out += '[';
      out += std::to_string(u);
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

std::string UnescapeControlChars(std::string_view S) {
  std::string out;
  std::string pending;
  bool inside = false;
  for (char c : S) {
    if (c == '[') {
      // A second bracket shows that the first one opened no code, so that one goes out as plain
      // text: "[a[9]" gives "[a" and a tab.
      if (inside) {
        out += '[';
        out += pending;
      }
      inside = true;
      pending.clear();
    } else if (c == ']' && inside) {
      inside = false;
      auto v = ParseInt(pending);
      // Anything but a number from 0 to 255 is put back with its brackets, so "[300]" and "[x]"
      // stay as they are.
      if (v && *v >= 0 && *v <= 255) {
        out += static_cast<char>(*v);
      } else {
        out += '[';
        out += pending;
        out += ']';
      }
    } else if (inside) {
      pending += c;
    } else {
      out += c;
    }
  }
  // A bracket still open at the end was plain text too.
  if (inside) {
    out += '[';
    out += pending;
  }
  return out;
}

std::string ReverseStr(std::string_view S) { return std::string(S.rbegin(), S.rend()); }

}  // namespace pw
