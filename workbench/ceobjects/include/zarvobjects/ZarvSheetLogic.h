// What the property sheets of the CE object model do, apart from their widgets: each page holds
// the values its controls show and knows how to fill them from an object's properties, check and
// extract them into the sheet's new properties, and what to do once the object was updated. A
// sheet is its caption and its pages in order; it opens on its last page.
//
// The widgets bind their controls to these values; everything a page decides is decided here, so
// that it is tested without a display.
#pragma once

#include <memory>
#include <vector>

#include "quvstore/QuvProperty.h"

class QWidget;

namespace zarv {

// The dialog templates of the pages, by number.
enum : UINT {
  kBibFileEntryPage = 100,
  kEnvironmentVariablePage = 101,
  kFilePage = 102,
  kGenericObjectPage = 103,
  kLocalGalleryPage = 104,
  kProjectPage = 105,
  kRegFileKeyPage = 106,
  kRegFileValuePage = 107,
  kRemoteGalleryPage = 108,
};

// Control ids of the pages' templates, by page (an id names a control of one page only).
enum : int {
  // .BIB File Entry
  kBibName = 1001,
  kBibPath = 1002,
  kBibSection = 1003,
  kBibSystem = 1004,
  kBibHidden = 1005,
  kBibMemoryBlock = 1006,
  kBibCompressed = 1007,
  kBibReadOnly = 1008,
  kBibBrowse = 1009,
  kBibUncompressed = 1010,
  // Environment Variable
  kVariableName = 1021,
  kVariableValue = 1022,
  // File
  kFileLocation = 1008,
  // Generic
  kGenericDescription = 1010,
  kGenericType = 1011,
  kGenericTypeDescription = 1012,
  // Project
  kProjectName = 1020,
  kProjectPlatform = 1007,
  kProjectCpuType = 1005,
  kProjectCpu = 1006,
  // .REG File Key
  kRegKeyPredefinedKey = 1014,
  kRegKeySubkey = 1015,
  // .REG File Value
  kRegValueName = 1016,
  kRegValueDefault = 1019,
  kRegValueType = 1017,
  kRegValueData = 1018,
};

}  // namespace zarv

class CZarvPageLogic {
 public:
  CZarvPageLogic(UINT templateId, const char* tabText) : m_templateId(templateId), m_tabText(tabText) {}
  CZarvPageLogic(const CZarvPageLogic&) = delete;
  CZarvPageLogic& operator=(const CZarvPageLogic&) = delete;
  virtual ~CZarvPageLogic();

  // The dialog template of the page and the text of its tab.
  UINT GetTemplateId() const { return m_templateId; }
  const char* GetTabText() const { return m_tabText; }

  // The values from the object's properties; never fails, missing properties show as empty.
  virtual void Fill(const CQuvProperty& objectProperties) = 0;
  // Checks the values in order and adds them to the sheet's new properties; the first refusal is
  // answered with QUV_FAILURE and its text, and nothing is added. Pages that edit nothing add nothing.
  virtual CQuvError Extract(CQuvProperty& newProperties);
  // After the object was updated from the new properties.
  virtual void AfterApply(const CQuvProperty& oldProperties, const CQuvProperty& newProperties);

  // The control whose value the last refusal of Extract was about, for the user to correct it
  // there; 0 when it was about the page as a whole.
  int GetRefusedControl() const { return m_refusedControl; }

 protected:
  // A refusal (QUV_FAILURE with the text alone) about the control's value.
  CQuvError Refuse(const CString& text, int control);
  CQuvError Refuse(UINT textId, int control);

 private:
  UINT m_templateId;
  const char* m_tabText;
  int m_refusedControl = 0;
};

// The generic object page: the object's description, its class's name and description.
class CZarvGenericObjectPageLogic : public CZarvPageLogic {
 public:
  CZarvGenericObjectPageLogic() : CZarvPageLogic(zarv::kGenericObjectPage, "Generic") {}
  void Fill(const CQuvProperty& objectProperties) override;

  CString m_description;       // 1010
  CString m_className;         // 1011
  CString m_classDescription;  // 1012
};

// The generic file page: where the object's file is.
class CZarvGenericFilePageLogic : public CZarvPageLogic {
 public:
  CZarvGenericFilePageLogic() : CZarvPageLogic(zarv::kFilePage, "File") {}
  void Fill(const CQuvProperty& objectProperties) override;

  CString m_location;  // 1008
};

// The two gallery pages hold nothing yet but their placeholder text.
class CZarvGalleryPageLogic : public CZarvPageLogic {
 public:
  explicit CZarvGalleryPageLogic(UINT templateId) : CZarvPageLogic(templateId, "Property Page") {}
  void Fill(const CQuvProperty&) override {}
};

// One entry of the MODULES or FILES section of a .BIB file.
class CZarvBibFileFilePageLogic : public CZarvPageLogic {
 public:
  CZarvBibFileFilePageLogic() : CZarvPageLogic(zarv::kBibFileEntryPage, ".BIB File Entry") {}
  void Fill(const CQuvProperty& objectProperties) override;
  // Never refuses: the texts as they stand and the attribute letters in the order S H R C U.
  CQuvError Extract(CQuvProperty& newProperties) override;

  // The file the browse dialog starts on: the source path, or for a path without a drive (one that
  // begins with $(_FLATRELEASEDIR)) its file name in the CE root.
  CString GetBrowseStartFile() const;
  // The question asked once a file was chosen.
  static CString GetInsertFlatReleaseDirQuestion();
  // A file was chosen: the target becomes its name, the source path the file in
  // $(_FLATRELEASEDIR) or its full path.
  void ChooseFile(const CString& chosenPath, bool inFlatReleaseDir);
  // The browse button: the file-open dialog of the GUI layer's seam (over owner) starts on the
  // browse start file; a chosen file is then placed as the user answers the question.
  void Browse(QWidget* owner = nullptr);
  // What the file-open dialog is asked for: the path must exist, share-aware.
  static constexpr UINT kBrowseFlags = 0x4800;
  static constexpr const char* kBrowseFilter = "All Files (*.*)|*.*|EXEs and DLLs (*.exe;*.dll)|*.exe;*.dll||";

  // The sorted drop-down list of sections, and the combo box of memory regions.
  std::vector<CString> m_sections;       // 1003
  std::vector<CString> m_memoryRegions;  // 1006
  CString m_target;                      // 1001
  CString m_sourcePath;                  // 1002
  CString m_section;                     // 1003
  CString m_memoryRegion;                // 1006
  bool m_system = false;                 // 1004
  bool m_hidden = false;                 // 1005
  bool m_readOnly = false;               // 1008
  bool m_compressed = false;             // 1007
  bool m_uncompressed = false;           // 1010
};

// One environment variable of a project; its name and value end up in a batch file that is run.
class CZarvEnvironmentVarPageLogic : public CZarvPageLogic {
 public:
  CZarvEnvironmentVarPageLogic() : CZarvPageLogic(zarv::kEnvironmentVariablePage, "Environment Variable") {}
  void Fill(const CQuvProperty& objectProperties) override;
  // Refuses, in this order: a blank name, a name holding characters a batch file cannot set, an
  // empty value, a value holding a line break or NUL. Both are stored as typed.
  CQuvError Extract(CQuvProperty& newProperties) override;

  CString m_name;   // 1021
  CString m_value;  // 1022
};

// A project: its name and what it is built for, against the lists of the build tree. The
// project's settings cannot be changed through the sheet.
class CZarvProjectPageLogic : public CZarvPageLogic {
 public:
  CZarvProjectPageLogic() : CZarvPageLogic(zarv::kProjectPage, "Project") {}
  void Fill(const CQuvProperty& objectProperties) override;
  // Always refuses.
  CQuvError Extract(CQuvProperty& newProperties) override;

  // Fills the lists from the build tree; a failing query is shown (stop icon) and leaves the
  // remaining lists unfilled. Each list then selects the entry that begins with its text.
  void InitDialog();
  // The user chose a platform or a CPU type in its list.
  void SelectPlatform(const CString& platform);
  void SelectCpuType(const CString& cpuType);

  std::vector<CString> m_platforms;  // 1007, sorted
  std::vector<CString> m_cpuTypes;   // 1005, sorted
  std::vector<CString> m_cpus;       // 1006, sorted
  CString m_name;                    // 1020
  CString m_platform;                // 1007
  CString m_cpuType;                 // 1005
  CString m_cpu;                     // 1006

 private:
  void LoadCpus();
};

// A key of a .REG file: a predefined root key and a subkey. A new path is carried to the key's
// values, whose paths name their key.
class CZarvRegFileKeyPageLogic : public CZarvPageLogic {
 public:
  CZarvRegFileKeyPageLogic() : CZarvPageLogic(zarv::kRegFileKeyPage, ".REG File Key") {}
  void Fill(const CQuvProperty& objectProperties) override;
  // Never refuses: the predefined key, a backslash and the subkey without surrounding blanks and
  // backslashes.
  CQuvError Extract(CQuvProperty& newProperties) override;
  // When the path changed (case counts), gives every value the key contains the new path; the
  // values that could not be changed are named in one message.
  void AfterApply(const CQuvProperty& oldProperties, const CQuvProperty& newProperties) override;

  std::vector<CString> m_predefinedKeys;  // 1014, sorted
  CString m_predefinedKey;                // 1014
  CString m_subkey;                       // 1015
};

// A value of a .REG file key: its name (the key's default value is "@"), its type as the prefix
// its data carries in the file, and the data, checked against the type.
class CZarvRegFileValuePageLogic : public CZarvPageLogic {
 public:
  CZarvRegFileValuePageLogic() : CZarvPageLogic(zarv::kRegFileValuePage, ".REG File Value") {}
  void Fill(const CQuvProperty& objectProperties) override;
  // Refuses data that does not suit its type (string, dword, hex); the name is stored trimmed.
  CQuvError Extract(CQuvProperty& newProperties) override;

  void InitDialog();
  // The "Default value for key" box was clicked and is now checked or not.
  void ClickDefaultValue(bool checked);
  // The user typed in the name edit; the text is what it now holds.
  void TypeName(const CString& text);
  // The user chose a type in the list.
  void SelectType(const CString& typeEntry);

  std::vector<CString> m_types;  // 1017, sorted
  CString m_name;                // 1016
  bool m_nameEnabled = true;     // 1016
  bool m_defaultValue = false;   // 1019
  CString m_type;                // 1017
  CString m_data;                // 1018
};

class CZarvSheetLogic {
 public:
  CZarvSheetLogic(UINT captionId, std::vector<std::unique_ptr<CZarvPageLogic>> pages);
  CZarvSheetLogic(const CZarvSheetLogic&) = delete;
  CZarvSheetLogic& operator=(const CZarvSheetLogic&) = delete;
  ~CZarvSheetLogic();

  // Loads the title and fills every page in order.
  void Fill(const CQuvProperty& objectProperties);
  // Every page in order; stops at the first refusal.
  CQuvError Extract(CQuvProperty& newProperties);
  // The page (by index) of the last refusal of Extract.
  std::size_t GetRefusedPage() const { return m_refusedPage; }
  void AfterApply(const CQuvProperty& oldProperties, const CQuvProperty& newProperties);

  const CString& GetTitle() const { return m_title; }
  std::size_t GetPageCount() const { return m_pages.size(); }
  CZarvPageLogic& GetPage(std::size_t index) const { return *m_pages[index]; }
  // The sheet opens on its most specific page, the last one.
  std::size_t GetStartPage() const { return m_pages.size() - 1; }

 private:
  UINT m_captionId;
  CString m_title;
  std::vector<std::unique_ptr<CZarvPageLogic>> m_pages;
  std::size_t m_refusedPage = 0;
};
