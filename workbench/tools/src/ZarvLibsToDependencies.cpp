// Which libraries of the tree depend on which: the COFF utility lists what each debug library
// imports and exports, and every imported symbol is looked up in the export listings.
#include "ZarvLoadersInternal.h"
#include "plat/fs/dir.h"
#include "quvutil/QuvFile.h"
#include "quvutil/QuvTokenizer.h"
#include "zarvobjects/ZarvBuildTree.h"
#include "zarvtools/ZarvBuildTools.h"
#include "zarvtools/ZarvStringMap.h"
#include "zarvtools/ZarvTools.h"

using namespace zarv::tools;

CZarvLibsToDependencies::CZarvLibsToDependencies() = default;

CZarvLibsToDependencies::~CZarvLibsToDependencies() { Join(); }

CString CZarvLibsToDependencies::GetClassNameA() { return g_cCZarvLibsToDependencies; }

CString CZarvLibsToDependencies::GetToolName() { return ZarvLoadToolString(kLibsToDependencies); }

// The path is empty because ProcessFile does not use it: the folder is found from the build tree.
CQuvError CZarvLibsToDependencies::DoToolAction() { return ProcessFile(CString()); }

namespace {

// The names of the files of a folder that match the pattern, in the listing's order.
std::vector<CString> FilesMatching(const CString& pattern) {
  std::vector<plat::fs::DirEntry> entries;
  (void)plat::fs::findFiles(pattern, entries);
  std::vector<CString> names;
  for (const plat::fs::DirEntry& entry : entries)
    if (!entry.directory) names.push_back(entry.name);
  return names;
}

}  // namespace

// Works in two passes. The import and export listings of all libraries are written first, and only
// then is the first import listing parsed, because its symbols may be exported by any library of
// the folder.
CQuvError CZarvLibsToDependencies::ProcessFile(const CString&) {
  CString root;
  if (CQuvError error = ZarvGetWinceRoot(root); error.IsError()) return error;
  const CString utility = ZarvCoffupPath(root);
  CString cpu;
  if (CQuvError error = ZarvFirstCpuDirectory(root, cpu); error.IsError()) return error;
  CString directory = cpu + "\\CE\\DEBUG";

  // The listings are made for the libraries there now; exactly those are removed at the end, so
  // that files of the same pattern that the tool did not make stay.
  const std::vector<CString> libraries = FilesMatching(directory + "\\*.lib");
  // Removes the listings on every way out, errors and aborts included. It refers to the folder and
  // the list of libraries, which are declared before it and so are still there when it is
  // destroyed.
  struct RemoveListings {
    const CString& directory;
    const std::vector<CString>& libraries;
    bool armed = false;
    ~RemoveListings() {
      if (!armed) return;
      for (const CString& library : libraries)
        for (const char* suffix : {".imp.txt", ".exp.txt"}) (void)QuvDeleteFile(directory + "\\" + library + suffix);
    }
  } removeListings{directory, libraries};

  struct Listing {
    UINT message;
    const char* option;
    const char* suffix;
    UINT failure;
  } listings[] = {{kCreatingTemporaryImportFiles, "-imports", "imp", kFailedToGenerateImportFiles},
                  {kCreatingTemporaryExportFiles, "-publics", "exp", kFailedToGenerateExportFiles}};
  for (const Listing& listing : listings) {
    ReportMessage(GetToolName() + ":" + ZarvLoadToolString(listing.message));
    // The doubled percent signs leave a single one for the loop variable of cmd. For core.lib the
    // two rounds write core.lib.imp.txt and core.lib.exp.txt, the names that RemoveListings puts
    // together again.
    const CString commandLine = QuvFormat("cmd /c \"for %%i in (%s\\*.lib) do @%s %s %%i > %%i.%s.txt\"",
                                          directory.c_str(), utility.c_str(), listing.option, listing.suffix);
    DWORD exitCode = 0;
    // Set before the command runs, so that listings written by one that then fails are removed as
    // well.
    removeListings.armed = true;
    if (CQuvError error = CreateProcessAndWaitForCompletion(commandLine, CREATE_NO_WINDOW, exitCode, false, false);
        error.IsError())
      return QuvChainError(error, ZarvLoadToolString(listing.failure));
  }

  const CString pattern = directory + "\\*.lib.imp.txt";
  const std::vector<CString> imports = FilesMatching(pattern);
  if (imports.empty())
    return CQuvError(QUV_FAILURE, (ZarvLoadToolString(kLibDirectoryIsEmpty) + " " + pattern + ".").c_str());
  // The name is a copy because ParseFile takes a reference it could change, while the list is
  // constant.
  for (CString name : imports)
    if (CQuvError error = ParseFile(directory, name); error.IsError()) return error;
  return CQuvError();
}

CQuvError CZarvLibsToDependencies::ParseFile(CString& directory, CString& fileName) {
  // Cuts at the first dot, so "core.lib.imp.txt" is reported as "core".
  const std::size_t dot = fileName.find('.');
  const CString library = dot == CString::npos ? CString() : fileName.substr(0, dot);
  const CString path = directory + "\\" + fileName;
  // Maps each export listing to the imported symbols found in it, so that the report is grouped by
  // listing.
  CZarvStringMap<CStringList> found;

  CQuvError result;
  CQuvFileTokenizer tokenizer;
  // The brackets are delimiters and come as tokens of their own, which is how the start of a
  // symbol is recognised.
  if (CQuvError error = tokenizer.Create(path, 0, " \t\r\n[]"); error.IsError()) {
    result = QuvChainError(error, ZarvLoadToolString(kFailedToOpen) + " " + path);
  } else {
    // Nothing counts before the word IMPORTS. After it, each "[" announces a symbol, and the next
    // token that is not blank is taken as its name: "[ Foo ]" yields "Foo", and the "]" is passed
    // over.
    enum { kBeforeImports, kImports, kSymbol } state = kBeforeImports;
    CString token;
    for (;;) {
      if (Aborted()) {
        result = ZarvImportAborted();
        break;
      }
      CQuvError read = tokenizer.GetNextToken(token);
      if (read == QUV_END_OF_DATA) break;
      if (read.IsError()) {
        result = QuvChainError(read, ZarvLoadToolString(kFailedToReadTokenFrom) + " " + path);
        break;
      }
      if (token == "\r") continue;
      const bool space = token == " " || token == "\n" || token == "\t";
      if (state == kBeforeImports) {
        if (!space && token == "IMPORTS") state = kImports;
      } else if (state == kImports) {
        if (token == "[") state = kSymbol;
      } else if (!space) {
        // Set before the names to be skipped are sorted out, so that the continue below also
        // leaves the machine waiting for the next "[".
        state = kImports;
        if (token[0] == '?' || token[0] == '@' || token[0] == '$' || token == "_dpCurSettings" ||
            token == "_GetCurrentThreadId")
          continue;
        CStringList listings;
        // The folder's export listings are searched again for each symbol, so the time grows with
        // symbols times listings. A symbol found in several listings is entered under each of
        // them.
        QuvGrep(directory.c_str(), "*.exp.txt", token.c_str(), listings);
        for (const CString& listing : listings) found[listing].push_back(token);
      }
    }
  }

  // What was found so far is reported, also after a failure or an abort.
  ReportMessage(library + " depends on:");
  for (const auto& [listing, symbols] : found) {
    ReportMessage("\t" + listing + " : ");
    CString line;
    for (const CString& symbol : symbols) line += symbol + " ";
    ReportMessage(line);
  }
  return result;
}
