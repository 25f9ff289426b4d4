#include "palmsift/Shell.h"

namespace pw::palmsift {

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

void CPalmsiftDoc::deleteContents() { g_strSqlText.clear(); }

void CPalmsiftDoc::serialize(plat::gui::Archive& archive) {
  if (archive.isStoring()) {
    archive.writeBytes(g_strSqlText);
  } else {
    g_strSqlText = archive.readRemaining();
  }
}

}  // namespace pw::palmsift
