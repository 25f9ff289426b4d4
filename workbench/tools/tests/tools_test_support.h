// What the tests of the tools library share: a CE object database opened as the workbench opens
// it, a temporary folder seen as drive W:, a listener that writes down what tools report, a fake
// of the tools' user interface, and short ways of reading what an import left in the database.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "plat/fs/drives.h"
#include "plat/program.h"
#include "pwtest/support.h"
#include "quvstore/QuvClass.h"
#include "quvstore/QuvObjectReference.h"
#include "quvstore/QuvTool.h"
#include "quvtest/listeners.h"
#include "zarvobjects/ZarvObjectDatabase.h"
#include "zarvobjects/ZarvVocabulary.h"
#include "quvutil/QuvUserInterface.h"
#include "zarvtools/ZarvToolsUserInterface.h"

// The files the writers' and round trips' outputs are compared with.
inline const std::filesystem::path kGolden = pwtest::sourceDir() / "workbench" / "tools" / "tests" / "golden";

inline CQuvProperty Key(const CString& className, const CString& attribute, const CString& value) {
  return List({CQuvProperty(g_cClassName, className), CQuvProperty(attribute, value)});
}

// Answers the open-file dialog from a script and counts the wait cursors.
class FakeToolsUserInterface : public IZarvToolsUserInterface {
 public:
  FakeToolsUserInterface() { ZarvSetToolsUserInterface(this); }
  ~FakeToolsUserInterface() override { ZarvSetToolsUserInterface(nullptr); }

  bool GetOpenFileNames(const CString& filter, DWORD flags, CStringList& paths) override {
    std::lock_guard lock(m_mutex);
    dialogs.push_back(filter + " " + QuvFormat("%#x", flags));
    if (cancel) return false;
    paths.assign(chosen.begin(), chosen.end());
    return true;
  }
  void BeginWaitCursor() override {
    std::lock_guard lock(m_mutex);
    ++waitCursors;
    showing = true;
  }
  void EndWaitCursor() override {
    std::lock_guard lock(m_mutex);
    showing = false;
  }

  std::mutex m_mutex;
  bool cancel = false;
  std::vector<CString> chosen;
  std::vector<std::string> dialogs;
  int waitCursors = 0;
  bool showing = false;
};

// An open CE object database, a temporary folder on drive W: and a listener.
class ToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::fs::setDrive('W', tmp.path().string());
    OpenDatabase();
  }
  void TearDown() override { plat::fs::setDrive('W', ""); }

  // Opens the database afresh, empty but for the objects every workspace starts with.
  void OpenDatabase() {
    CQuvProperty parameters =
        List({List({CQuvProperty(g_cTableSize, 40u)}, g_cClassTable), List({CQuvProperty(g_cTableSize, 20u)}, g_cThreadTable),
              CQuvProperty(g_cThreadPropertySheetImplementationModule, CString("ZARVOBJECTS.DLL")),
              CQuvProperty(g_cThreadPropertySheetClassName, CString("CZarvThreadPropertySheet")),
              CQuvProperty(g_cRelationshipPropertySheetImplementationModule, CString("ZARVOBJECTS.DLL")),
              CQuvProperty(g_cRelationshipPropertySheetClassName, CString("CZarvRelationshipPropertySheet"))});
    CQuvError error = db.Create(parameters, nullptr);
    ASSERT_FALSE(error.IsError()) << Message(error);
  }

  // Writes a file under the temporary folder and answers its path on W:.
  CString Write(const std::string& relative, const std::string& text) {
    std::filesystem::path file = tmp / relative;
    std::filesystem::create_directories(file.parent_path());
    pwtest::writeFile(file, text);
    CString path = "W:\\" + relative;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }

  CQuvProperty Properties(const CQuvProperty& key) {
    CQuvProperty properties;
    db.GetObjectProperties(key, properties);
    return properties;
  }
  bool Exists(const CQuvProperty& key) { return db.ObjectExists(key); }
  // The keys of the objects of a class.
  CQuvProperty All(const CString& className) {
    CQuvProperty found;
    db.SelectObjects(List({CQuvProperty(g_cClassName, className)}), found, false);
    return found;
  }
  CQuvProperty Children(const CQuvProperty& key, const CQuvProperty& relationship = g_cContainsRelationshipKey) {
    CQuvProperty children;
    CQuvObjectReference(key).GetChildObjects(relationship, children);
    return children;
  }
  std::string Modified(const CQuvProperty& key) {
    const CQuvProperty properties = Properties(key);
    const CQuvProperty* modified = properties.GetPropertyPointer(g_cModified);
    return modified ? std::to_string(modified->GetInt32()) : "none";
  }

  // One line per catalogue object and what ties it: "MODULE A contains COMPONENT B",
  // "MODULE A needs MODULE B", "VAR FLAG contains MODULE A", "COMPONENT C contains FUNCTION f",
  // sorted. An object that contains and needs nothing and that no other contains reads "MODULE A".
  std::vector<std::string> Catalogue() {
    std::vector<std::string> lines, alone, contained;
    for (const CZarvName* className : {&g_cCZarvCeModule, &g_cCZarvCeComponent, &g_cCZarvEnvironmentVar}) {
      CQuvProperty keys = All(*className);
      for (unsigned i = 0; i < keys.GetCount(); ++i) {
        CQuvProperty key = keys.GetProperty(i);
        std::string self = Describe(key);
        bool tied = false;
        CQuvProperty children = Children(key);
        for (unsigned j = 0; j < children.GetCount(); ++j, tied = true) {
          contained.push_back(Describe(children.GetProperty(j)));
          lines.push_back(self + " contains " + contained.back());
        }
        CQuvProperty dependencies = Children(key, g_cDependenciesRelationshipKey);
        for (unsigned j = 0; j < dependencies.GetCount(); ++j, tied = true) {
          CQuvProperty dependency = Properties(dependencies.GetProperty(j));
          std::string kind = dependency.GetString(g_cDependencyType) == g_cNeeds.str() ? " needs " : " excludes ";
          CQuvProperty reference, left, right;
          if (dependency.GetProperty(g_cReferenceKey, reference)) {
            lines.push_back(self + kind + Describe(reference));
          } else if (dependency.GetProperty(g_cLeft, left) && dependency.GetProperty(g_cRight, right)) {
            // A complex dependency: "X needs A or B, C".
            std::string line = self + kind + Describe(left.GetProperty(0u)) + " or";
            for (unsigned k = 0; k < right.GetCount(); ++k) line += (k ? ", " : " ") + Describe(right.GetProperty(k));
            lines.push_back(line);
          }
        }
        if (!tied) alone.push_back(self);
      }
    }
    for (const std::string& self : alone)
      if (std::find(contained.begin(), contained.end(), self) == contained.end()) lines.push_back(self);
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  // "MODULE A", "COMPONENT B", "VAR FLAG", "FUNCTION f", "ENTRY src", "KEY path", "VALUE path/name",
  // or the class name for anything else.
  std::string Describe(const CQuvProperty& key) {
    const CString className = key.GetString(g_cClassName);
    const CQuvProperty properties = Properties(key);
    if (className == g_cCZarvCeModule.str()) return "MODULE " + properties.GetString(g_cName);
    if (className == g_cCZarvCeComponent.str()) return "COMPONENT " + properties.GetString(g_cName);
    if (className == g_cCZarvEnvironmentVar.str()) return "VAR " + properties.GetString(g_cName);
    if (className == g_cCZarvFunction.str()) return "FUNCTION " + properties.GetString(g_cName);
    if (className == g_cCZarvBibFileFile.str()) return "ENTRY " + properties.GetString(g_cSourcePath);
    if (className == g_cCZarvRegFileKey.str()) return "KEY " + properties.GetString(g_cPath);
    if (className == g_cCZarvRegFileValue.str())
      return "VALUE " + properties.GetString(g_cPath) + "/" + properties.GetString(g_cValueName);
    return className;
  }

  // Each text, imported into a fresh database, fails with QUV_FAILURE and its message.
  struct FailureCase {
    const char* text;
    const char* message;
  };
  template <std::size_t N>
  void ExpectFailures(const FailureCase (&cases)[N], const std::function<CQuvError(const std::string&)>& import) {
    for (const FailureCase& c : cases) {
      SCOPED_TRACE(c.text);
      OpenDatabase();
      CQuvError error = import(c.text);
      EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
      EXPECT_EQ(Message(error), c.message);
    }
  }

  // What a file object holds, in order: "section|target|source|region|attributes" per .bib entry;
  // "KEY path" per .reg key, each followed by "path|name|type|data" per value.
  std::vector<std::string> FileContents(const CQuvProperty& file) {
    std::vector<std::string> out;
    CQuvProperty children = Children(file);
    for (unsigned i = 0; i < children.GetCount(); ++i) {
      CQuvProperty child = children.GetProperty(i);
      CQuvProperty p = Properties(child);
      if (child.GetString(g_cClassName) == g_cCZarvBibFileFile.str()) {
        out.push_back(p.GetString(g_cSection) + "|" + p.GetString(g_cTarget) + "|" + p.GetString(g_cSourcePath) + "|" +
                      p.GetString(g_cMemoryRegion) + "|" + p.GetString(g_cTargetAttributes));
        continue;
      }
      out.push_back(Describe(child));
      CQuvProperty values = Children(child);
      for (unsigned j = 0; j < values.GetCount(); ++j) {
        CQuvProperty v = Properties(values.GetProperty(j));
        out.push_back(v.GetString(g_cPath) + "|" + v.GetString(g_cValueName) + "|" + v.GetString(g_cValueType) + "|" +
                      v.GetString(g_cValueData));
      }
    }
    return out;
  }

  pwtest::TempDir tmp{"zarvtools"};
  CZarvObjectDatabase db;
};

// The running program seen in another folder, where the tools look for the files beside it.
class ProgramFolder {
 public:
  explicit ProgramFolder(const std::filesystem::path& folder) : m_previous(plat::programFile()) {
    std::filesystem::create_directories(folder);
    plat::setProgramFile((folder / "Zarv10").string());
  }
  ~ProgramFolder() { plat::setProgramFile(m_previous); }
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

 private:
  std::string m_previous;
};

// A tool that runs a job inline: it creates the step as its inline tool, reports the start, runs
// the step and reports the completion when the step succeeded, as the loaders of the library do.
class InlineParentTool : public CQuvTool {
 public:
  explicit InlineParentTool(std::function<CQuvError(CQuvTool& parent)> job) : m_job(std::move(job)) {}
  ~InlineParentTool() override { Join(); }
  CString GetClassNameA() override { return "ParentTool"; }
  CString GetToolName() override { return "Parent tool"; }

  // Runs step inline; the step's own operation is operation.
  CQuvError RunInline(CQuvTool& step, const std::function<CQuvError()>& operation) {
    step.Create(this);
    ReportInlineToolStart(&step);
    CQuvError error = operation();
    if (!error.IsError()) ReportInlineToolCompletion(&step);
    return error;
  }
  using CQuvTool::Aborted;

 protected:
  CQuvError DoToolAction() override { return m_job(*this); }

 private:
  std::function<CQuvError(CQuvTool&)> m_job;
};

// The utility library's user interface of a test for as long as the scope lives.
class UserInterfaceScope {
 public:
  explicit UserInterfaceScope(IQuvUserInterface& ui) { QuvSetUserInterface(&ui); }
  ~UserInterfaceScope() { QuvSetUserInterface(nullptr); }
  UserInterfaceScope(const UserInterfaceScope&) = delete;
  UserInterfaceScope& operator=(const UserInterfaceScope&) = delete;
};

// A result list of the dependency check: "entry <- why, why" per entry, in list order, the keys
// of why by their short user descriptions.
inline std::vector<std::string> DependencyEntries(const CQuvProperty& list) {
  std::vector<std::string> out;
  for (unsigned i = 0; i < list.GetCount(); ++i) {
    const CQuvProperty entry = list.GetProperty(i);
    std::string line = entry.GetName() + " <-";
    CQuvProperty why;
    entry.GetProperty("why", why);
    for (unsigned k = 0; k < why.GetCount(); ++k)
      line += (k ? ", " : " ") + CQuvObjectReference(why.GetProperty(k)).GetShortUserDescription();
    out.push_back(line);
  }
  return out;
}
