// What the workbench starts from: its command line, the build tree's root, and the settings it
// keeps in the registry profile (the recent lists, the start-up import, the view fonts and the
// remote gallery's page time limit).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "plat/gui/commands.h"
#include "plat/gui/profile.h"
#include "quvstore/QuvFont.h"
#include "quvutil/QuvError.h"

// The shell command of the command line.
enum class ZarvShellCommand { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppUnregister };

struct ZarvCommandLineInfo {
  ZarvShellCommand command = ZarvShellCommand::FileNew;
  CString fileName;
  bool embedding = false;
  bool automation = false;
};
// Reads the program's arguments as the framework's command-line parser does: a file name opens
// it; /dde, /p, /pt, /unregister (or /unregserver), /embedding and /automation are the flags.
ZarvCommandLineInfo ZarvParseCommandLine(const std::vector<std::string>& arguments);

// The path of a DDE open command: [open("path")]; nothing when the command has another form or
// the path is empty or lacks its closing quote.
bool ZarvParseDdeOpen(const CString& command, CString& path);

// The root of the Windows CE build tree, which must be there: a variable that is not set expands
// to its own reference, and a root naming no folder would only fail later, in the import.
CQuvError ZarvLocateWinceRoot(CString& root);

// The settings of the registry profile.
class CZarvSettings {
 public:
  CZarvSettings(std::string registryKey, std::string profileName);

  void Load();
  void Save();

  plat::gui::Profile& Profile() { return m_profile; }
  // The start-up choices: ask with dialog 150, and the minimum (or else the full) import.
  bool ShowEtkLoadOptionsDialog() const { return m_bShowEtkLoadOptionsDialog; }
  void SetShowEtkLoadOptionsDialog(bool show) { m_bShowEtkLoadOptionsDialog = show; }
  bool PerformMinimumEtkLoad() const { return m_bPerformMinimumEtkLoad; }
  void SetPerformMinimumEtkLoad(bool minimum) { m_bPerformMinimumEtkLoad = minimum; }
  // Dialog 150: which import runs at start-up, and whether to ask again next time.
  void AskEtkLoadOptions();
  // The longest a page or file of a remote gallery may take to come whole.
  std::chrono::seconds GalleryPageTimeLimit() const { return m_galleryPageTimeLimit; }

  plat::gui::RecentFileList& RecentFileList() { return *m_pRecentFileList; }
  plat::gui::RecentFileList& RecentWorkspaceList() { return *m_pRecentWorkspaceList; }

  bool IsTreeViewFontSet() const { return m_bTreeViewFontSet; }
  LOGFONT* GetTreeViewFont() { return &m_treeViewFont; }
  void SetTreeViewFontSet() { m_bTreeViewFontSet = true; }
  bool IsOutputViewFontSet() const { return m_bOutputViewFontSet; }
  LOGFONT* GetOutputViewFont() { return &m_outputViewFont; }
  void SetOutputViewFontSet() { m_bOutputViewFontSet = true; }

 private:
  plat::gui::Profile m_profile;
  std::unique_ptr<plat::gui::RecentFileList> m_pRecentFileList;
  std::unique_ptr<plat::gui::RecentFileList> m_pRecentWorkspaceList;
  bool m_bShowEtkLoadOptionsDialog = true;
  bool m_bPerformMinimumEtkLoad = true;
  std::chrono::seconds m_galleryPageTimeLimit;
  bool m_bTreeViewFontSet = false;
  LOGFONT m_treeViewFont{};
  bool m_bOutputViewFontSet = false;
  LOGFONT m_outputViewFont{};
};
