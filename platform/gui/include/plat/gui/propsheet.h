// Property sheets: a modal window of tabbed pages, each page a template with data exchange.
//
// How to use
// ----------
//   class GeneralPage : public plat::gui::PropertyPage {
//    public:
//     GeneralPage() : PropertyPage(kGeneralTemplate) {}   // the tab shows the template's caption
//     std::string name;
//    protected:
//     void doDataExchange(DataExchange& dx) override { dx.text(1021, name); }
//     bool onApply() override { return !name.empty(); }    // false keeps the sheet open here
//   };
//   GeneralPage general; FilePage file;
//   plat::gui::PropertySheet sheet("Project Properties");
//   sheet.addPage(&general);
//   sheet.addPage(&file);
//   sheet.setActivePage(1);                                  // opens on "File"
//   sheet.addHeaderFlags(plat::gui::PSH_NOAPPLYNOW);          // OK and Cancel only
//   if (sheet.doModal() == win::IDOK) ...
//
// Pages are not owned. A page's window is made the first time its tab is shown (created() tells),
// so only the start page exists when the sheet opens. OK first lets the active page check itself
// (onKillActive, which by default takes the controls into the values), then applies every created
// page in page order (onApply); the first page that answers false becomes the active page and the
// sheet stays open. When the check that refused was about a value of another page (one page's
// apply may check them all), refuseOn() names it during onApply: that page becomes the active one
// instead, with the control focused. A sheet may take over the whole confirmation by overriding
// applyPages().
// cancelToClose() turns OK into "Close" and disables Cancel. Tests without a display run sheets
// through a DialogDriver (ScriptedDialogs::nextSheet, in plat_gui_fakes), acting with chooseTab(),
// pressOK() and the pages' click(), type() and choose().
#pragma once

#include <string>
#include <vector>

#include "plat/gui/dialog.h"

class QTabWidget;

namespace plat::gui {

// Header flag of a sheet without an Apply button.
inline constexpr unsigned PSH_NOAPPLYNOW = 0x00000080;
// The id of the Apply button.
inline constexpr int ID_APPLY_NOW = 0x3021;

class PropertySheet;

class PropertyPage : public DialogBase {
 public:
  // caption: the tab's text; empty takes the template's caption.
  explicit PropertyPage(DialogTemplate t, std::string caption = {});
  ~PropertyPage() override;

  bool created() const { return hasWindow(); }
  const std::string& caption() const { return caption_; }

  // OK becomes "Close" and Cancel is disabled: what the user did cannot be undone.
  void cancelToClose();

  // The confirmation steps; the defaults take the controls into the values (onKillActive) and
  // accept (onApply). onReset runs on Cancel for every created page.
  virtual bool onSetActive();
  virtual bool onKillActive();
  virtual bool onApply();
  virtual void onReset();

 private:
  friend class PropertySheet;
  PropertySheet* sheet_ = nullptr;
  std::string caption_;
};

class PropertySheet {
 public:
  explicit PropertySheet(std::string caption = {}, QWidget* owner = nullptr);
  virtual ~PropertySheet();
  PropertySheet(const PropertySheet&) = delete;
  PropertySheet& operator=(const PropertySheet&) = delete;

  void addPage(PropertyPage* page);
  int pageCount() const { return static_cast<int>(pages_.size()); }
  PropertyPage* page(int index) const;
  int pageIndex(const PropertyPage* page) const;

  // Before doModal: the start page; while running: the user's tab change (with its checks).
  bool setActivePage(int index);
  bool setActivePage(PropertyPage* page);
  int activeIndex() const { return active_; }
  PropertyPage* activePage() const { return page(active_); }

  void setTitle(const std::string& title);
  const std::string& title() const { return title_; }
  void addHeaderFlags(unsigned flags) { flags_ |= flags; }
  unsigned headerFlags() const { return flags_; }

  // Runs the sheet: IDOK after a confirmation, IDCANCEL otherwise; -1 when it cannot run.
  int doModal();
  bool running() const { return running_; }
  bool ended() const { return ended_; }
  // For a DialogDriver: runs the sheet without a window. Its start page is created and made
  // active, then act acts as the user; a sheet still open after it ends as Escape ends it.
  int runInMemory(const std::function<void(PropertySheet&)>& act);

  // Acting as the user.
  void chooseTab(int index);
  void pressOK();
  void pressCancel();
  void pressApply();

  bool cancelToCloseInForce() const { return cancelToClose_; }

  // During a confirmation: the page (by index) and its control (0: none) that a refusal is about.
  void refuseOn(int pageIndex, int controlId);

 protected:
  // OK: the active page's onKillActive, then onApply of each created page in order. True closes.
  virtual bool applyPages();

 private:
  friend class PropertyPage;
  friend class SheetWindow;
  bool createPage(int index);
  void showPage(int index);
  void setCancelToClose();
  void finish(int result);
  int runWithWidgets();

  std::string title_;
  QWidget* owner_;
  std::vector<PropertyPage*> pages_;
  std::vector<QWidget*> holders_;  // the tab of each page while the window exists
  int active_ = 0;
  unsigned flags_ = 0;
  bool running_ = false;
  bool ended_ = false;
  int result_ = -1;
  bool cancelToClose_ = false;
  int refusedPage_ = -1;
  int refusedControl_ = 0;
  QWidget* window_ = nullptr;
  QTabWidget* tabs_ = nullptr;
};

}  // namespace plat::gui
