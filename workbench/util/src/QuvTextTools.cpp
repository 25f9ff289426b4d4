// The two line tools: search files for a text, and search and replace from file to file.
#include <cstring>
#include <vector>

#include "QuvInternal.h"
#include "QuvStringIds.h"
#include "plat/text.h"
#include "plat/fs/atomic.h"
#include "plat/fs/dir.h"
#include "plat/fs/file.h"
#include "quvutil/QuvFile.h"

using namespace quv::strings;

namespace fs = plat::fs;

namespace {
// Bytes read at a time; a match may straddle two reads, which the overlap kept between them covers.
constexpr size_t kChunk = 65536;
}  // namespace

bool QuvGrep(const char* directory, const char* filePattern, const char* text, CStringList& out) {
  if (!directory || !filePattern || !text) return false;
  bool found = false;
  std::vector<fs::DirEntry> entries;
  if (fs::findFiles(QuvFormat("%s\\%s", directory, filePattern), entries) != fs::kOk) return false;
  const size_t keep = std::strlen(text) > 0 ? std::strlen(text) - 1 : 0;
  for (const fs::DirEntry& entry : entries) {
    if (entry.directory) continue;
    fs::File file;
    if (file.open(QuvFormat("%s\\%s", directory, entry.name.c_str()), fs::Access::Read,
                  fs::Disposition::OpenExisting) != fs::kOk)
      continue;
    // Read as text in pieces of bounded size; the tail of a piece that did not end its line is
    // kept in front of the next one, so a match is found wherever it lies in a line.
    fs::TextReader reader(file);
    std::string piece, carry;
    bool match = false;
    while (!match && reader.readLine(piece, kChunk)) {
      std::string window = carry + piece;
      match = window.find(text) != std::string::npos;
      if (!piece.empty() && piece.back() == '\n')
        carry.clear();
      else
        carry = window.substr(window.size() > keep ? window.size() - keep : 0);
    }
    if (match) {
      out.push_back(entry.name);
      found = true;
    }
  }
  return found;
}

CQuvError QuvSearchAndReplace(const char* inputPath, const char* searchText, const char* replacement,
                              const char* outputPath) {
  if (!inputPath || !outputPath)
    return CQuvError(QUV_OUT_OF_MEMORY, (QuvLoadUtilString(kUnexpectedNullParameter) + ".").c_str());
  const CString search = plat::lowerAscii(searchText ? searchText : "");
  const CString replace = replacement ? replacement : "";

  fs::File in;
  if (fs::Error e = in.open(inputPath, fs::Access::Read, fs::Disposition::OpenExisting))
    return quv::SystemFailure(e, QuvLoadUtilString(kFailedToOpen) + " " + inputPath + ".");
  // The output is written beside its final place and renamed over it at the end, so the input
  // may be the output itself, and a failure leaves the old output as it was.
  fs::AtomicFile out;
  if (fs::Error e = out.create(outputPath))
    return quv::SystemFailure(e, QuvLoadUtilString(kFailedToOpen) + " " + outputPath + ".");
  auto writeFailure = [&](fs::Error e) {
    return quv::SystemFailure(e, QuvLoadUtilString(kFailedToWriteTo) + " " + outputPath + ".");
  };

  // The bytes are copied as they are (line ends included); only the matches change. Matching
  // ignores ASCII case; an empty search text matches nothing.
  CString pending, lowered;
  std::vector<char> buf(kChunk);
  bool end = false;
  while (!end) {
    size_t got = 0;
    if (fs::Error e = in.read(buf.data(), buf.size(), got))
      return quv::SystemFailure(e, QuvLoadUtilString(kFailedToOpen) + " " + inputPath + ".");
    end = got == 0;
    pending.append(buf.data(), got);
    lowered = plat::lowerAscii(pending);
    CString output;
    size_t pos = 0;
    if (!search.empty()) {
      for (size_t hit; (hit = lowered.find(search, pos)) != CString::npos; pos = hit + search.size()) {
        output.append(pending, pos, hit - pos);
        output += replace;
      }
    }
    // Keep back what could be the start of a match that the next read completes.
    size_t keep = end || search.empty() ? 0 : std::min(pending.size() - pos, search.size() - 1);
    output.append(pending, pos, pending.size() - pos - keep);
    pending.erase(0, pending.size() - keep);
    if (!output.empty()) {
      if (fs::Error e = out.write(output.data(), output.size())) return writeFailure(e);
    }
  }
  in.close();
  if (fs::Error e = out.commit()) return writeFailure(e);
  return CQuvError();
}
