// Pieces shared by the sources of the objects, classes, database, references and tools; not
// exported in a header.
#pragma once

#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "QuvStoreInternal.h"
#include "quvstore/QuvPlugin.h"
#include "QuvPropertyInternals.h"
#include "quvstore/QuvProperty.h"
#include "quvutil/QuvConvert.h"

// Bitmap resources of this library.
inline constexpr UINT kQuvDefaultBitmapId = 1000;
inline constexpr UINT kQuvClassBitmapId = 1001;
inline constexpr UINT kQuvThreadBitmapId = 1002;
inline constexpr UINT kQuvObjectBitmapId = 1003;
inline constexpr UINT kQuvRelationshipBitmapId = 1004;
inline constexpr UINT kQuvRelationshipOpenBitmapId = 1005;

// One reference to a loaded library: the library stays loaded while any reference to it lives.
class CQuvLibrary {
 public:
  ~CQuvLibrary();
  CQuvLibrary(const CQuvLibrary&) = delete;
  CQuvLibrary& operator=(const CQuvLibrary&) = delete;

  // Finds the library of a module name such as "ZARVOBJECTS.DLL" (lib<Name>.so, the name compared
  // ignoring case: among the libraries already loaded, else beside the program) and takes a new
  // reference to it. A failure answers null with QUV_SYSTEM_ERROR and the system's text in error.
  static std::shared_ptr<CQuvLibrary> Load(const CString& moduleName, CQuvError& error);
  // The exported function of that name, compared character for character; null when the library
  // does not export it.
  QuvExportedFunction GetProcAddress(const CString& exportName) const;
  const CString& GetPath() const { return m_path; }

 private:
  CQuvLibrary(void* handle, CString path, const QuvExportTable* exports);
  void* m_handle;
  CString m_path;
  const QuvExportTable* m_exports;
  // The export table by name, the first entry of a name kept; made on the first look-up.
  mutable std::once_flag m_indexed;
  mutable std::unordered_map<std::string_view, QuvExportedFunction> m_byName;
};

class CQuvObjectTable;
class CQuvObjectDatabase;

namespace quvstore {

// QUV_FAILURE with text + ".".
inline CQuvError Failure(const CString& text) { return CQuvError(QUV_FAILURE, (text + ".").c_str()); }
inline CQuvError Failure(UINT id) { return Failure(LoadStoreString(id)); }
// QuvChainError with the library's string id.
CQuvError Chain(const CQuvError& inner, UINT id);
// A Win32 failure report: QUV_SYSTEM_ERROR with the system's text for win32Error, after the library's
// text id, ".", a blank, "The error was:" and a blank.
CQuvError Win32Failure(UINT id, DWORD win32Error);
// The String that a relationship record names under side ("Parent Object Attribute Name" or
// "Child Object Attribute Name"), or the failure that says it is missing or not a String.
CQuvError RelationshipSideAttribute(const CQuvProperty& relationship, const CString& side, CString& name);
// The words of a command line, split as the system's programs split theirs: blanks and tabs
// separate words outside double quotes, "" inside quotes is one quote, and backslashes are
// literal unless they stand before a quote.
std::vector<CString> SplitCommandLine(const CString& commandLine);
// The argument vector a command line starts: its words, except that a line whose first word is
// CMD or CMD.EXE (any case) goes to the command interpreter zarvcmd beside the running program,
// with its switch and the rest of the line as one argument.
std::vector<CString> ChildArguments(const CString& commandLine);
inline CString Quoted(const CString& text) { return "\"" + text + "\""; }
// Whether a key attribute of the table's class may be named name, case ignored: true unless the
// class's key attributes were read and none is.
bool NamesKeyAttribute(const CQuvObjectTable& table, const CString& name);
// The same for the class of the object stored in that table entry; true for null, an object not
// stored.
bool NamesKeyAttribute(const void* storedEntry, const CString& name);
// The database of the object stored in that table entry; null for null, an object not stored.
CQuvObjectDatabase* DatabaseOf(const void* storedEntry);
// {"Modified" = 0} and {"Modified" = 1}, whose one child every object marked so holds with them
// rather than a copy of its own.
const CQuvProperty& ModifiedLists(bool modified);

}  // namespace quvstore

// The links that relating two objects makes: each object merges the other's key into the list of
// its side of the relationship, and the parent marks itself modified.
struct QuvPropertyInternals::LinkMerge {
  // {name = PropertyList [key]}, with "Modified" = 1 when asked: the link as a list to merge.
  static CQuvProperty List(const CString& name, std::unique_ptr<CQuvProperty> key, bool markModified);
  // What properties.MergeTaking(List(attribute, key, markModified)) makes of properties, made in
  // place where the two have the shapes a relate meets: true then. False, with nothing changed
  // and key still held, where they have not (the merge may fail, or take another way).
  static bool MergeInPlace(CQuvProperty& properties, const CString& attribute, std::unique_ptr<CQuvProperty>& key,
                           bool markModified);

 private:
  // A hold on the child of ModifiedLists(true).
  static CQuvSortedPropertyListMap::ChildRef SharedMark();
};
using QuvLinkMerge = QuvPropertyInternals::LinkMerge;
