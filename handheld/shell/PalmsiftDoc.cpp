/*
 * Keeps the SQL statement as a document, though the text itself lives in the global g_strSqlText,
 * which the editor updates on user changes and the view copies into the editor at its initial
 * update. New, open and save work on that one string, so two documents could not hold different
 * statements.
 */
#include "palmsift/Shell.h"
#include "plat/fs/path.h"
#include "plat/gui/prompts.h"
#include "plat/gui/win.h"

namespace pw::palmsift {

namespace win = plat::gui::win;

void CPalmsiftDoc::BackToSqlPage() {
  for (plat::gui::View* v : views()) {
    if (auto* view = dynamic_cast<CPalmsiftView*>(v)) view->Tabs().ShowPage(0);
  }
}

bool CPalmsiftDoc::onNewDocument() {
  if (!plat::gui::Document::onNewDocument()) return false;
  g_strSqlText.clear();
  BackToSqlPage();
  return true;
}

bool CPalmsiftDoc::onOpenDocument(const std::string& path) {
  if (!plat::gui::Document::onOpenDocument(path)) return false;
  BackToSqlPage();
  return true;
}

bool CPalmsiftDoc::saveModified() {
  if (!isModified()) return true;
  // The file as the user chose it, not in the drive-letter form the documents keep.
  std::string name = title();
  // An empty path leaves the title as the name; a path that cannot be converted is shown as it is
  // kept.
  if (!pathName().empty() && plat::fs::toPosix(pathName(), name) != plat::fs::kOk) name = pathName();
  const int answer = plat::gui::prompts().messageBox(
      {nullptr, "Save changes to " + name + "?", "", win::MB_YESNOCANCEL | win::MB_ICONEXCLAMATION});
  // An answer of 0 counts as Cancel. No lets the caller go on without saving, and Yes does so only
  // if doFileSave succeeds.
  if (answer == win::IDCANCEL || answer == 0) return false;
  return answer == win::IDNO || doFileSave();
}

void CPalmsiftDoc::deleteContents() { g_strSqlText.clear(); }

void CPalmsiftDoc::serialize(plat::gui::Archive& archive) {
  if (archive.isStoring()) {
    archive.writeBytes(g_strSqlText);
  } else {
    g_strSqlText = archive.readRemaining();
  }
}

}  // namespace pw::palmsift
