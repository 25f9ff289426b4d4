// The workbench's small windows: the start-up question which ETK load to run, the two pages of the
// Options sheet, the About box, the page of a multiple selection, the base of the program's own
// property pages, and its file dialogs.
#pragma once

#include "plat/gui/dialog.h"
#include "plat/gui/draw.h"
#include "plat/gui/prompts.h"
#include "plat/gui/propsheet.h"
#include "quvstore/QuvFont.h"

// The font of the program's settings and the font of the layer, each way.
plat::gui::LogFont ZarvToGuiFont(const LOGFONT& font);
LOGFONT ZarvFromGuiFont(const plat::gui::LogFont& font);

// A page that knows whether it is its sheet's active page.
class CZarvPropertyPage : public plat::gui::PropertyPage {
 public:
  CZarvPropertyPage(plat::gui::DialogTemplate dialogTemplate, std::string caption = {});
  plat::gui::PropertySheet* m_pSheet = nullptr;
  bool IsActivePage() const { return m_bActive; }

 protected:
  bool onSetActive() override;

 private:
  bool m_bActive = false;
};

// Dialog 150.
class CZarvEtkLoadOptionsDialog : public plat::gui::Dialog {
 public:
  CZarvEtkLoadOptionsDialog();
  bool m_bDontShowAgain = false;
  bool m_bPerformMinimumEtkLoad = true;

 protected:
  bool onInitDialog() override;
  void doDataExchange(plat::gui::DataExchange& dx) override;
};

// Dialog 151, the "Start-Up" page of the Options sheet.
class CZarvStartUpPropertyPage : public plat::gui::PropertyPage {
 public:
  CZarvStartUpPropertyPage();
  bool m_bShowEtkLoadOptionsDialog = false;
  bool m_bPerformMinimumEtkLoad = true;

 protected:
  bool onInitDialog() override;
  void doDataExchange(plat::gui::DataExchange& dx) override;
};

// Dialog 141, the "Fonts" page of the Options sheet.
class CZarvFontsPropertyPage : public plat::gui::PropertyPage {
 public:
  CZarvFontsPropertyPage();
  bool m_bTreeViewFontChanged = false;
  LOGFONT m_treeViewFont{};
  bool m_bOutputViewFontChanged = false;
  LOGFONT m_outputViewFont{};
};

// Dialog 140.
class CZarvAboutDialog : public plat::gui::Dialog {
 public:
  CZarvAboutDialog();

 protected:
  bool onInitDialog() override;
  void onPaint(QPainter& painter) override;
};

// Dialog 145, shown for several selected objects.
class CZarvMultipleSelectionPropertyPage : public plat::gui::PropertyPage {
 public:
  CZarvMultipleSelectionPropertyPage();

 protected:
  bool onInitDialog() override;
};

// The "Multiple Selection" sheet with its one page, run modally.
void ZarvShowMultipleSelectionSheet();

// Asks for a screen font with effects into font (the dialog does not start from it); true on OK.
bool ZarvChooseFont(LOGFONT& font);

// The program's prompts: those installed before, with every file dialog in the Windows form (the
// drive letters the program names files with, both ways), starting at the WINCE root when the
// asker names no folder. Installed for its lifetime.
class CZarvPrompts : public plat::gui::Prompts {
 public:
  CZarvPrompts();
  ~CZarvPrompts() override;
  CZarvPrompts(const CZarvPrompts&) = delete;
  CZarvPrompts& operator=(const CZarvPrompts&) = delete;

  int messageBox(const plat::gui::MessageBoxRequest& request) override;
  std::optional<std::vector<std::string>> fileDialog(const plat::gui::FileDialogRequest& request) override;
  std::optional<std::string> folderDialog(QWidget* owner, const std::string& title) override;
  bool fontDialog(QWidget* owner, plat::gui::LogFont& font, unsigned flags) override;

 private:
  plat::gui::Prompts& Inner() const;
  plat::gui::Prompts* m_previous;
};
