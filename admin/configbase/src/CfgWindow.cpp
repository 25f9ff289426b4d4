/*
 * Puts a configuration form into a Qt dialog: the form decides about pages, checks and closing,
 * while the window supplies the tabs, the surfaces for the controls and the two buttons. Clicks
 * and tab changes go to the form, and captions, page activation and closing come back through
 * callbacks that the constructor sets. The map from page to surface joins the two sides. The
 * destructor still reaches into the form and its pages, so the form must outlive the window.
 */
#include "cfg/CfgWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "CfgPages.h"
#include "plat/gui/draw.h"
#include "plat/gui/text.h"

namespace cfg {

TConfigWindow::TConfigWindow(TConfigForm& Form, QWidget* Parent) : QDialog(Parent), FForm(Form) {
  setObjectName(QStringLiteral("ConfigForm"));
  setFont(plat::gui::uiFont());
  const plat::gui::DialogUnits du = plat::gui::DialogUnits::of(font());
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->setContentsMargins(du.x(4), du.y(4), du.x(4), du.y(4));
  FTabs = new QTabWidget(this);
  FTabs->setObjectName(QStringLiteral("PageControl1"));
  layout->addWidget(FTabs);

  auto* panel = new QHBoxLayout;
  panel->addStretch(1);
  auto addButton = [&](const char* name, const char* text) {
    auto* b = new QPushButton(QString::fromLatin1(text), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    b->setMinimumWidth(du.x(50));
    panel->addWidget(b);
    return b;
  };
  QPushButton* ok = addButton("btnOK", "OK");
  ok->setDefault(true);
  QPushButton* cancel = addButton("btnCancel", "Cancel");
  layout->addLayout(panel);
  connect(ok, &QPushButton::clicked, this, [this] { FForm.btnOKClick(); });
  connect(cancel, &QPushButton::clicked, this, [this] { FForm.btnCancelClick(); });

  // Set before Form.Open below, because the form can already ask to close while it opens, for
  // instance when a required field is unset.
  Form.Owner = this;
  Form.OnCaption = [this](const std::string& caption) { setWindowTitle(plat::gui::toQt(caption)); };
  Form.OnActivatePage = [this](TConfigPage& page) {
    if (QWidget* surface = Surface(page)) {
      // Without the blocker this change would return through currentChanged as a page the user
      // chose.
      QSignalBlocker block(FTabs);
      FTabs->setCurrentWidget(surface);
    }
  };
  Form.OnClose = [this](int code) {
    done(code == 0 ? QDialog::Accepted : QDialog::Rejected);
    hide();
    if (auto* app = plat::gui::Application::instance()) app->quit(code);
  };

  // Each surface starts hidden and is entered in the map; only those of visible pages become tabs
  // afterwards.
  auto surfaceFor = [this, du](TConfigPage& page) {
    auto* surface = new QWidget(this);
    surface->setObjectName(plat::gui::toQt(page.Name()));
    surface->setFixedSize(du.x(page.dialogTemplate().cx), du.y(page.dialogTemplate().cy));
    surface->hide();
    FSurfaces[&page] = surface;
    return surface;
  };
  FOpened = Form.Open(surfaceFor);
  {
    QSignalBlocker block(FTabs);
    for (TConfigPage* page : Form.VisiblePages()) FTabs->addTab(FSurfaces[page], plat::gui::toQt(page->Caption()));
    if (Form.ActivePage()) FTabs->setCurrentWidget(FSurfaces[Form.ActivePage()]);
  }
  // Connected after the tabs are filled, so that adding them does not count as a choice by the
  // user.
  connect(FTabs, &QTabWidget::currentChanged, this, [this](int index) {
    for (TConfigPage* page : FForm.VisiblePages())
      if (FSurfaces[page] == FTabs->widget(index)) FForm.UserChosePage(*page);
  });
  adjustSize();
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
}

TConfigWindow::~TConfigWindow() {
  // The surfaces are children of the window and are deleted after this body, so the pages let go
  // of them while they still exist.
  for (auto& [page, surface] : FSurfaces) const_cast<TConfigPage*>(page)->Unbuild();
  FForm.OnCaption = nullptr;
  FForm.OnActivatePage = nullptr;
  FForm.OnClose = nullptr;
  FForm.Owner = nullptr;
}

QWidget* TConfigWindow::Surface(const TConfigPage& P) const {
  auto it = FSurfaces.find(&P);
  return it == FSurfaces.end() || !P.Visible ? nullptr : it->second;
}

void TConfigWindow::reject() { FForm.btnCancelClick(); }

void TConfigWindow::accept() { FForm.btnOKClick(); }

// A cancel can leave the form open, as it does while a connection test runs; the event is then
// ignored and the window stays until OnClose hides it.
void TConfigWindow::closeEvent(QCloseEvent* Event) {
  if (!FForm.Closed()) FForm.btnCancelClick();
  if (FForm.Closed()) Event->accept();
  else Event->ignore();
}

}  // namespace cfg
