/*
 * Cleans up path text, takes it apart and puts it together, working on strings alone.
 * QuvNormalizePath is the centre: splitting, joining, making absolute and changing an extension
 * pass their text through it and so can count on single backslashes and resolved dot steps.
 * SplitPrefix takes the drive or machine off, and the remainder is then either rooted with a
 * backslash or relative. The comparison functions and the bare prefix splits take their input as
 * it stands, so spelling differences other than case still count there.
 */
#include "quvutil/QuvPath.h"

#include "QuvInternal.h"
#include "plat/text.h"

namespace {

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

CString Trim(const CString& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsWhite(s[b])) ++b;
  while (e > b && IsWhite(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Takes the drive ("C:") or machine ("\\name") prefix off path and returns it.
CString SplitPrefix(CString& path, bool lowerCase) {
  if (path.size() < 2) return "";
  if (path[1] == ':' && plat::isAsciiLetter(path[0])) {
    CString prefix = path.substr(0, 2);
    path.erase(0, 2);
    return lowerCase ? plat::lowerAscii(prefix) : prefix;
  }
  if (path[0] == '\\' && path[1] == '\\') {
    size_t end = path.find('\\', 2);
    if (end == CString::npos) end = path.size();
    CString name = path.substr(2, end - 2);
    // A machine name must consist of ASCII letters and digits; otherwise the prefix is empty and
    // path stays unchanged. "\\srv\share\x" gives the prefix "\\srv" and leaves "\share\x".
    if (name.empty()) return "";
    for (char c : name)
      if (!plat::isAsciiLetterOrDigit(c)) return "";
    CString prefix = "\\\\" + name;
    path.erase(0, end);
    return lowerCase ? plat::lowerAscii(prefix) : prefix;
  }
  return "";
}

// Undoes the last step of out, which is empty or ends in a backslash when this is called. "a\b\"
// becomes "a\", and "a\" becomes empty. The root "\" has no parent and stays, while a relative
// path that has run out of names collects steps: "..\" becomes "..\..\".
void ParentStep(CString& out) {
  if (out.empty()) {
    out = "..\\";
    return;
  }
  size_t cut = out.rfind('\\');
  CString left = cut == CString::npos ? out : out.substr(0, cut);
  if (left.empty()) {
    out = "\\";
    return;
  }
  if (left == "..") {
    out = "..\\..\\";
    return;
  }
  size_t last = left.rfind('\\');
  if (last == CString::npos) {
    out = "";
  } else if (left.compare(last, CString::npos, "\\..") == 0) {
    out = left + "\\..\\";
  } else {
    out = left.substr(0, last) + "\\";
  }
}

}  // namespace

// Walks once over the text behind the prefix; last remembers what was written before, which
// decides how dots, blanks and backslashes are read. "C:\a\.\b\..\c.txt" comes out as
// "C:\a\c.txt".
CString QuvNormalizePath(const CString& pathIn, bool lowerCase, bool slashToBackslash) {
  CString path = Trim(pathIn);
  if (path.empty()) return "";
  if (slashToBackslash)
    for (char& c : path)
      if (c == '/') c = '\\';
  CString prefix = SplitPrefix(path, lowerCase);

  enum Last { kNothing, kBackslash, kDot, kBlank, kOther } last = kNothing;
  CString out;
  const size_t n = path.size();
  // Where a run of blanks and dots starting at i ends.
  auto runEnd = [&](size_t i) {
    while (i < n && (path[i] == ' ' || path[i] == '.')) ++i;
    return i;
  };
  size_t i = 0;
  // A run of blanks and dots at i: dropped before a backslash or at the end of the text, else
  // its first character is kept. False when the walk is over.
  auto takeRun = [&](char kept, Last kind) {
    size_t j = runEnd(i);
    if (j == n) return false;
    if (path[j] == '\\') {
      i = j;
      return true;
    }
    out += kept;
    last = kind;
    ++i;
    return true;
  };
  while (i < n) {
    char c = path[i];
    if (c == '\\') {
      if (last == kBackslash) {
        ++i;
        continue;
      }
      // takeRun drops blanks that stand directly before a backslash, but a skipped colon can
      // separate the two: in "a :\b" the run ends at the colon, so the blank is already in out and
      // has to be removed here.
      if (last == kBlank)
        while (!out.empty() && IsWhite(out.back())) out.pop_back();
      out += '\\';
      last = kBackslash;
      ++i;
    } else if (c == ' ') {
      if (last == kNothing) {
        ++i;
        continue;
      }
      if (!takeRun(' ', kBlank)) break;
    } else if (c == ':') {
      ++i;
    } else if (c == '.') {
      bool atStart = last == kBackslash || last == kNothing;
      // Only an exact ".." is a parent step; a name such as "..a" falls through and keeps its
      // dots. i stops on the backslash that follows, which is then skipped because last is
      // kBackslash.
      if (atStart && i + 1 < n && path[i + 1] == '.' && (i + 2 == n || path[i + 2] == '\\')) {
        ParentStep(out);
        last = kBackslash;
        i += 2;
        continue;
      }
      if (atStart && i + 1 < n && path[i + 1] == '\\') {
        i += 2;
        continue;
      }
      if (!takeRun('.', kDot)) break;
    } else {
      out += c;
      last = kOther;
      ++i;
    }
  }
  // The size test keeps a lone backslash, so "C:\" remains the root instead of turning into "C:".
  if (out.size() > 1 && out.back() == '\\') out.pop_back();
  CString result = prefix + out;
  return lowerCase ? plat::lowerAscii(result) : result;
}

CString QuvGetDriveOrMachineFromPath(const CString& path, bool lowerCase) {
  CString copy = path;
  return SplitPrefix(copy, lowerCase);
}

void QuvSplitOffDriveOrMachine(const CString& path, CString& prefix, CString& rest) {
  rest = path;
  prefix = SplitPrefix(rest, false);
}

void QuvSplitPath(const CString& path, CString& drive, CString& directory, CString& name, CString& extension) {
  // The outputs are cleared before path is read, so path must not be the same string as one of
  // them.
  drive.clear();
  directory.clear();
  name.clear();
  extension.clear();
  CString rest = QuvNormalizePath(path, false, true);
  drive = SplitPrefix(rest, false);
  size_t slash = rest.rfind('\\');
  CString file;
  if (slash == CString::npos) {
    file = rest;
  } else {
    // For "C:\a\b.txt" the directory is "\a", without a closing backslash; for "C:\b.txt" it is
    // the root "\", which must not shrink to an empty, relative directory.
    directory = slash == 0 ? CString("\\") : rest.substr(0, slash);
    file = rest.substr(slash + 1);
  }
  size_t dot = file.rfind('.');
  if (dot == CString::npos) {
    name = file;
  } else {
    name = file.substr(0, dot);
    extension = file.substr(dot + 1);
  }
}

void QuvSplitFileName(const CString& path, CString& name, CString& extension) {
  CString drive, directory;
  QuvSplitPath(path, drive, directory, name, extension);
}

CString QuvGetFilenameAndExtensionFromPath(const CString& path) {
  CString name, extension;
  QuvSplitFileName(path, name, extension);
  return extension.empty() ? name : name + "." + extension;
}

CString QuvMakePath(const CString& drive, const CString& directory, const CString& name, const CString& extension) {
  CString s;
  if (!drive.empty()) {
    s += drive;
    // A bare "C" gets its colon, while "C:" and "\\srv" get a backslash. If the directory brings
    // its own leading backslash there are two, which the final normalization reduces to one.
    s += (drive.find(':') != CString::npos || drive.size() >= 2) ? "\\" : ":";
  }
  s += directory;
  if (!directory.empty() && directory.back() != '\\') s += '\\';
  s += name;
  if (!extension.empty()) {
    if (extension[0] != '.') s += '.';
    s += extension;
  }
  return QuvNormalizePath(s, false, true);
}

CString QuvGetOneDirectoryUp(const CString& path) {
  CString drive, directory, name, extension;
  // The last component lands in name and extension and is left out when the path is rejoined:
  // "C:\a\b" gives "C:\a". "C:\" has no such component and gives itself.
  QuvSplitPath(QuvNormalizePath(path, false, true), drive, directory, name, extension);
  return QuvMakePath(drive, directory, "", "");
}

bool QuvIsFullPath(const CString& path, bool nameRequired) {
  CString drive, directory, name, extension;
  QuvSplitPath(path, drive, directory, name, extension);
  if (drive.empty() || directory.empty()) return false;
  // A drive alone does not make a path full: "C:a\b" has the directory "a", which is relative, and
  // is refused.
  if (drive[0] != '\\' && directory[0] != '\\') return false;
  return !nameRequired || !name.empty() || !extension.empty();
}

CString QuvMakeAbsolutePath(const CString& path, const CString& base) {
  CString r = QuvNormalizePath(path, false, true);
  CString p = SplitPrefix(r, false);
  CString s = QuvNormalizePath(base, false, true);
  CString b = SplitPrefix(s, false);
  if (r.empty()) return b + s;
  // A rooted path borrows the prefix of base only if it has none: "\x" against "C:\a" gives
  // "C:\x".
  if (r[0] == '\\') return QuvMakePath(p.empty() ? b : p, r, "", "");
  // A relative path on another drive cannot be joined to base: "D:x" against "C:\a" gives "D:\x".
  if (!p.empty() && !b.empty() && p != b) return QuvMakePath(p, r, "", "");
  // Parent steps are resolved after joining: "..\x" against "C:\a\b" becomes "C:\a\b\..\x" and
  // then "C:\a\x".
  CString joined = b + s;
  if (!s.empty() && s != "\\") joined += '\\';
  return QuvNormalizePath(joined + r, false, true);
}

CString QuvChangeExtension(const CString& path, const CString& newExtension) {
  CString s = QuvNormalizePath(path, false, true);
  size_t dot = s.rfind('.');
  size_t slash = s.rfind('\\');
  // A dot before the last backslash belongs to a directory, as in "a.b\c", and is kept.
  // newExtension is appended as passed, so it must bring its own dot.
  if (dot != CString::npos && (slash == CString::npos || dot > slash)) s.erase(dot);
  return s + newExtension;
}

bool QuvIsEqualPaths(const CString& path1, const CString& path2) { return plat::equalsIgnoreCase(path1, path2); }
bool QuvIsEqualRegistryPaths(const CString& path1, const CString& path2) { return plat::equalsIgnoreCase(path1, path2); }

bool QuvPath1ContainsPath2(const CString& path1In, const CString& path2In) {
  CString path1 = plat::upperAscii(path1In), path2 = plat::upperAscii(path2In);
  if (path2.size() > path1.size() || path1.compare(0, path2.size(), path2) != 0) return false;
  if (path1.size() == path2.size()) return true;
  // The match has to end at a component border: "C:\ab" is not inside "C:\a", but "C:\a\b" is. A
  // path2 such as "C:\" carries the border itself.
  return path1[path2.size()] == '\\' || (!path2.empty() && path2.back() == '\\');
}

bool QuvRegistryPath1ContainsPath2(const CString& path1, const CString& path2) {
  return QuvPath1ContainsPath2(path1, path2);
}

CString QuvNormalizeRegistryPath(const CString& path) {
  CString out;
  for (char c : path)
    if (!(c == '\\' && !out.empty() && out.back() == '\\')) out += c;
  return out;
}

void QuvSplitRegFilePath(const CString& path, CString& first, CString& rest) {
  first.clear();
  rest.clear();
  CString n = QuvNormalizePath(path, false, true);
  size_t slash = n.find('\\');
  // Without a backslash there is nothing to split, and both outputs stay empty.
  if (slash == CString::npos) return;
  first = n.substr(0, slash);
  rest = n.substr(slash + 1);
}

void QuvSplitIntoPathList(const CString& list, CStringList& out, char separator) {
  size_t pos = 0;
  // Pieces are appended to what out already holds. Empty ones are dropped, so "a;;b" split at ';'
  // adds two entries.
  while (pos <= list.size()) {
    size_t end = list.find(separator, pos);
    if (end == CString::npos) end = list.size();
    CString piece = QuvNormalizePath(list.substr(pos, end - pos), false, true);
    if (!piece.empty()) out.push_back(piece);
    pos = end + 1;
  }
}

CString QuvNormalizePathList(const CString& list, char separator, bool lowerCase, bool slashToBackslash) {
  CStringList pieces;
  QuvSplitIntoPathList(list, pieces, separator);
  CString out;
  for (const CString& p : pieces) {
    CString n = QuvNormalizePath(p, lowerCase, slashToBackslash);
    // Each piece is followed by the separator, the last one included: "a;b" gives "a;b;".
    if (!n.empty()) out += n + separator;
  }
  return out;
}
