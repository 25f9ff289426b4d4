#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "palmsift/Settings.h"
#include "palmsift/Shell.h"
#include "plat/gui/profile.h"
#include "plat/gui/prompts.h"
#include "plat/gui/win.h"

namespace pw::palmsift {

namespace win = plat::gui::win;

namespace {
const char* const kRecentSection = "Recent File List";
}

CPalmsiftApp::CPalmsiftApp() = default;

CPalmsiftApp::~CPalmsiftApp() {
  if (m_documents && m_documents->recentFileList()) {
    plat::gui::Profile profile(kRegistryKey, kAppName);
    m_documents->recentFileList()->write(profile);
  }
  // The documents go first, while the frame they name is still there.
  m_documents.reset();
  m_frame.reset();
  if (m_prompts) plat::gui::setPrompts(m_previousPrompts);
  m_prompts.reset();
  m_placer.reset();
  g_hAliasCombo = nullptr;
  g_hMainWnd = nullptr;
}

bool CPalmsiftApp::InitInstance(const std::vector<std::string>& arguments) {
  m_placer = std::make_unique<DialogPlacer>();
  if (&plat::gui::prompts() == &plat::gui::qtPrompts()) {
    m_prompts = std::make_unique<HandheldPrompts>();
    m_previousPrompts = plat::gui::setPrompts(m_prompts.get());
  }
  m_frame = std::make_unique<CMainFrame>();
  m_documents = std::make_unique<plat::gui::DocumentApp>(*m_frame, kAppName);
  // Before the document's question, the row's: a value typed into the grid and not yet sent is
  // offered for saving, and Cancel keeps the window.
  m_frame->canClose = [this, documents = std::move(m_frame->canClose)] {
    CPalmsiftView* view = View();
    if (view && !view->Tabs().Grid().Session().OfferUnsavedRow()) return false;
    return !documents || documents();
  };
  // The application's own commands sit beside its document commands.
  m_documents->onCommand(win::ID_APP_ABOUT, [] { CAboutDlg().doModal(); });
  // There is no help file to open: Help shows who we are.
  m_documents->onCommand(ID_HELP, [] { CAboutDlg().doModal(); });
  m_documents->onCommand(ID_PROPERTIES, [] { CPropertiesDlg().doModal(); });
  auto recent = std::make_unique<plat::gui::RecentFileList>(kRecentSection, "File%d", 4);
  recent->read(plat::gui::Profile(kRegistryKey, kAppName));
  m_documents->setRecentFileList(std::move(recent));
  for (QMenu* menu : m_frame->menuBar()->findChildren<QMenu*>()) {
    if (menu->title() == QStringLiteral("&File")) m_documents->attachRecentMenu(menu, "Recent File");
  }
  m_documents->addDocTemplate(std::make_unique<plat::gui::SingleDocTemplate>(
      "Palmsift\nUntitled\nQuery\nSQL Files (*.sql)\n.sql\nPalmsift.Document\nPalmsift Document",
      [] { return std::make_unique<CPalmsiftDoc>(); }, [] { return new CPalmsiftView; }));

  std::string file;
  bool connect = false;
  for (const std::string& a : arguments) {
    if (a == "/connect" || a == "-connect") connect = true;
    else if (!a.empty() && a[0] != '/' && a[0] != '-' && file.empty()) file = a;
  }
  if (file.empty()) {
    m_documents->onFileNew();
  } else if (!m_documents->openDocumentFile(file)) {
    return false;
  }
  if (!View()) return false;
  m_frame->show();
  // The keys go to the statement, not to the first control that takes them (the alias list).
  View()->Tabs().FocusPage();
  m_frame->commands().startIdleUpdates();
  if (connect) {
    QTimer::singleShot(0, m_frame.get(), [this] { m_frame->router().execute(ID_QUERY_CONNECT); });
  }
  return true;
}

CPalmsiftView* CPalmsiftApp::View() const {
  return m_frame ? dynamic_cast<CPalmsiftView*>(m_frame->activeView()) : nullptr;
}

CPalmsiftDoc* CPalmsiftApp::Doc() const {
  return m_frame ? dynamic_cast<CPalmsiftDoc*>(m_frame->activeDocument()) : nullptr;
}

}  // namespace pw::palmsift
