// The workbench's start: the command line, the build tree's root, the start-up import's dialog,
// and the settings of the registry profile.
#include "zarv10/ZarvSettings.h"

#include <cstdlib>
#include <filesystem>

#include "plat/fs/path.h"
#include "plat/text.h"
#include "quvstore/QuvProperty.h"
#include "zarv10/ZarvDialogs.h"
#include "zarvobjects/ZarvBuildTree.h"
#include "zarvtools/ZarvGallery.h"

// ---- command line

ZarvCommandLineInfo ZarvParseCommandLine(const std::vector<std::string>& arguments) {
  // Flags are only noted in the loop and the command is chosen afterwards, so their order on the
  // command line does not matter. Flag names ignore case, and unknown flags are passed over.
  ZarvCommandLineInfo info;
  bool print = false, printTo = false, dde = false, unregister = false;
  for (const std::string& argument : arguments) {
    if (!argument.empty() && (argument[0] == '/' || argument[0] == '-')) {
      const std::string flag = argument.substr(1);
      if (plat::equalsIgnoreCase(flag, "p"))
        print = true;
      else if (plat::equalsIgnoreCase(flag, "pt"))
        printTo = true;
      else if (plat::equalsIgnoreCase(flag, "dde"))
        dde = true;
      else if (plat::equalsIgnoreCase(flag, "unregister") || plat::equalsIgnoreCase(flag, "unregserver"))
        unregister = true;
      else if (plat::equalsIgnoreCase(flag, "embedding"))
        info.embedding = true;
      else if (plat::equalsIgnoreCase(flag, "automation"))
        info.automation = true;
    } else if (info.fileName.empty()) {
      // Only the first argument that is not a flag becomes the file name; later ones are dropped.
      info.fileName = argument;
    }
  }
  // The first match wins: "/p a.x /dde" gives FileDDE, with "a.x" still in fileName. The file name
  // alone selects FileOpen, and with neither flag nor file the command keeps its initial value.
  if (unregister)
    info.command = ZarvShellCommand::AppUnregister;
  else if (dde)
    info.command = ZarvShellCommand::FileDDE;
  else if (printTo)
    info.command = ZarvShellCommand::FilePrintTo;
  else if (print)
    info.command = ZarvShellCommand::FilePrint;
  else if (!info.fileName.empty())
    info.command = ZarvShellCommand::FileOpen;
  return info;
}

// Takes the path between the first pair of quotes: [open("C:\a.x")] gives C:\a.x. The prefix must
// match exactly, including case, and what follows the closing quote is not examined. On false,
// path is empty.
bool ZarvParseDdeOpen(const CString& command, CString& path) {
  static const char kOpen[] = "[open(\"";
  path.clear();
  // sizeof counts the terminating zero, so 8 - 1 = 7 characters are compared.
  if (command.compare(0, sizeof kOpen - 1, kOpen) != 0) return false;
  const CString rest = command.substr(sizeof kOpen - 1);
  const std::size_t quote = rest.find('"');
  // Rejects both a missing closing quote and an empty path.
  if (quote == CString::npos || quote == 0) return false;
  path = rest.substr(0, quote);
  return true;
}

// ---- the build tree and the start-up import

CQuvError ZarvLocateWinceRoot(CString& root) {
  // root is filled before the remaining checks, so it may hold a value even when an error is
  // returned; callers must go by the result.
  CQuvError error = ZarvGetWinceRoot(root);
  if (error.IsError()) return error;
  const char* value = std::getenv("_WINCEROOT");
  if (!value || !*value) return CQuvError(QUV_FAILURE, "The environment variable _WINCEROOT is not set.");
  const plat::fs::Resolved found = plat::fs::resolve(root);
  std::error_code ignored;
  // The overload with an error code does not throw, so a folder that cannot be examined counts as
  // one that does not exist.
  if (found.error != plat::fs::kOk || !std::filesystem::is_directory(found.posix, ignored))
    return CQuvError(QUV_FAILURE, ("The folder \"" + root + "\" does not exist.").c_str());
  return {};
}

// The result of doModal is not consulted; both fields are read back however the dialog ends. The
// choices change only the members here, and Save writes them to the profile.
void CZarvSettings::AskEtkLoadOptions() {
  CZarvEtkLoadOptionsDialog dialog;
  dialog.m_bPerformMinimumEtkLoad = m_bPerformMinimumEtkLoad;
  dialog.m_bDontShowAgain = false;
  dialog.doModal();
  // The dialog asks the opposite of what is stored: ticking "don't show again" turns the show flag
  // off.
  m_bShowEtkLoadOptionsDialog = !dialog.m_bDontShowAgain;
  m_bPerformMinimumEtkLoad = dialog.m_bPerformMinimumEtkLoad;
}

// ---- the profile

namespace {

// The font is assigned only after the text, its type and the conversion have all passed, so on
// false the caller's font is untouched.
bool ReadFont(const plat::gui::Profile& profile, const char* entry, LOGFONT& font) {
  const CString text = profile.getString("Views", entry, "");
  if (text.empty()) return false;
  CQuvProperty property;
  if (property.FromXml(text.data(), static_cast<unsigned long>(text.size()), 1).IsError()) return false;
  if (property.GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST) return false;
  LOGFONT read{};
  if (QuvLOGFONTFromProperty(property, &read).IsError()) return false;
  font = read;
  return true;
}

void WriteFont(plat::gui::Profile& profile, const char* entry, const LOGFONT& font) {
  CQuvProperty property;
  // A font that cannot be converted is not written, which leaves the entry in the profile as it
  // was.
  if (QuvPropertyFromLOGFONT(&font, property).IsError()) return;
  profile.writeString("Views", entry, property.ToXml(0));
}

}  // namespace

// Only sets up the objects and the default time limit; nothing is read from the profile until
// Load. The two recent lists use different section names because their entries share the "File%d"
// pattern.
CZarvSettings::CZarvSettings(std::string registryKey, std::string profileName)
    : m_profile(std::move(registryKey), std::move(profileName)),
      m_pRecentFileList(std::make_unique<plat::gui::RecentFileList>("Recent File List", "File%d", 5, 30, 0)),
      m_pRecentWorkspaceList(std::make_unique<plat::gui::RecentFileList>("Recent Workspace List", "File%d", 5, 30, 0)),
      m_galleryPageTimeLimit(CZarvLoadHttpGallery::kDefaultPageTimeLimit) {}

void CZarvSettings::Load() {
  m_pRecentFileList->read(m_profile);
  m_pRecentWorkspaceList->read(m_profile);
  // The default of 1 applies when the entry is absent, so a first start shows the dialog and has
  // the minimum load chosen.
  m_bShowEtkLoadOptionsDialog = m_profile.getInt("Start Up", "Show ETK Load Options Dialog", 1) != 0;
  m_bPerformMinimumEtkLoad = m_profile.getInt("Start Up", "Perform Minimum ETK Load", 1) != 0;
  // In seconds; a limit that is none keeps the one there was.
  if (const int limit = m_profile.getInt("Remote Gallery", "Page Time Limit", 0); limit > 0)
    m_galleryPageTimeLimit = std::chrono::seconds(limit);
  // The flag records whether the profile held a usable font, and Save relies on it.
  m_bTreeViewFontSet = ReadFont(m_profile, "Tree View Font", m_treeViewFont);
  m_bOutputViewFontSet = ReadFont(m_profile, "Output View Font", m_outputViewFont);
}

// Writes back what Load reads, except the gallery's page time limit, which is only ever read here.
void CZarvSettings::Save() {
  m_pRecentFileList->write(m_profile);
  m_pRecentWorkspaceList->write(m_profile);
  m_profile.writeInt("Start Up", "Show ETK Load Options Dialog", m_bShowEtkLoadOptionsDialog ? 1 : 0);
  m_profile.writeInt("Start Up", "Perform Minimum ETK Load", m_bPerformMinimumEtkLoad ? 1 : 0);
  // A font that was never set is not written, so an unset value does not end up in the profile as
  // if it had been chosen.
  if (m_bTreeViewFontSet) WriteFont(m_profile, "Tree View Font", m_treeViewFont);
  if (m_bOutputViewFontSet) WriteFont(m_profile, "Output View Font", m_outputViewFont);
}
