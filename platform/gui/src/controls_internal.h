// The two kinds of Controls behind DialogBase, and the window of a modal Dialog.
#pragma once

#include <functional>
#include <map>
#include <string_view>

#include <QDialog>
#include <QPointer>

#include "plat/gui/app.h"
#include "plat/gui/dialog.h"
#include "plat/gui/win.h"
#include "report.h"

class QButtonGroup;

namespace plat::gui {

using Notify = std::function<void(int id, Notification what)>;

// The radio buttons of the group that id belongs to, in template order.
std::vector<int> radioGroupOf(const DialogTemplate& t, int id);

class MemoryControls final : public Controls {
 public:
  MemoryControls(const DialogTemplate& t, Notify notify);

  std::vector<int> ids() const override { return order_; }
  bool exists(int id) const override { return items_.count(id) > 0; }
  const ControlTemplate* templateOf(int id) const override;
  std::string text(int id) const override;
  void setText(int id, const std::string& text) override;
  int count(int id) const override;
  std::string itemText(int id, int index) const override;
  int addString(int id, const std::string& text) override;
  void resetContent(int id) override;
  int curSel(int id) const override;
  void setCurSel(int id, int index) override;
  int check(int id) const override;
  void setCheck(int id, int state) override;
  bool enabled(int id) const override;
  void enable(int id, bool on) override;
  bool visible(int id) const override;
  void show(int id, bool on) override;
  void setFocus(int id) override;
  int focus() const override { return focus_; }
  void limitText(int id, int maxChars) override;
  int textLimit(int id) const override;
  void userClick(int id) override;
  void userType(int id, const std::string& text) override;
  void userChoose(int id, int index) override;

 private:
  struct Item {
    ControlTemplate t;
    std::string text;
    std::vector<std::string> entries;
    int sel = -1;
    int check = 0;
    bool enabled = true;
    bool visible = true;
    int limit = 0;
  };
  Item* find(int id);
  const Item* find(int id) const;
  const DialogTemplate& template_;
  Notify notify_;
  std::vector<int> order_;
  std::map<int, Item> items_;
  int focus_ = 0;
};

class WidgetControls final : public Controls {
 public:
  // Makes the widgets of the template in parent, positioned in dialog units.
  WidgetControls(DialogBase& owner, const DialogTemplate& t, QWidget* parent, Notify notify);

  std::vector<int> ids() const override { return order_; }
  bool exists(int id) const override { return widgets_.count(id) > 0; }
  const ControlTemplate* templateOf(int id) const override;
  QWidget* widget(int id) const;
  std::string text(int id) const override;
  void setText(int id, const std::string& text) override;
  int count(int id) const override;
  std::string itemText(int id, int index) const override;
  int addString(int id, const std::string& text) override;
  void resetContent(int id) override;
  int curSel(int id) const override;
  void setCurSel(int id, int index) override;
  int check(int id) const override;
  void setCheck(int id, int state) override;
  bool enabled(int id) const override;
  void enable(int id, bool on) override;
  bool visible(int id) const override;
  void show(int id, bool on) override;
  void setFocus(int id) override;
  int focus() const override;
  void limitText(int id, int maxChars) override;
  int textLimit(int id) const override;
  void userClick(int id) override;
  void userType(int id, const std::string& text) override;
  void userChoose(int id, int index) override;

 private:
  std::vector<std::string> entries(int id) const;
  const DialogTemplate& template_;
  Notify notify_;
  std::vector<int> order_;
  std::map<int, QPointer<QWidget>> widgets_;
  std::map<int, const ControlTemplate*> templates_;
};

// The QDialog of a Dialog while it runs.
class DialogWindow final : public QDialog {
 public:
  DialogWindow(Dialog& owner, QWidget* parent);
  void reject() override;
  void accept() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  Dialog& owner_;
};

// A page of controls (property pages, and the client area of a dialog window) that paints through
// its DialogBase.
class PageWidget final : public QWidget {
 public:
  PageWidget(DialogBase& owner, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DialogBase& owner_;
};

// Runs a modal window where it belongs: through the installed driver (scripted), on the GUI thread
// (the caller waits when it is another), or not at all (-1) without a display; an aborted wait
// answers IDCANCEL. A window that throws while it runs is logged as where's and answers -1, the
// code of a window that could not run, on whichever thread the caller is.
template <class Window>
int runModal(Window& window, const std::function<int()>& withWidgets, std::string_view where);

// Calls the owner's paint hook (friend access lives in DialogBase).
void paintThrough(DialogBase& owner, QPainter& painter);

template <class Window>
int runModal(Window& window, const std::function<int()>& withWidgets, std::string_view where) {
  if (DialogDriver* driver = dialogDriver()) return driver->run(window);
  if (!hasUi()) return -1;
  if (isUiThread()) {
    try {
      return withWidgets();
    } catch (...) {
      detail::reportException(where);
      return -1;
    }
  }
  int result = -1;
  switch (callOnUiThread([&] { result = withWidgets(); }, where)) {
    case UiCall::Ran:
      return result;
    case UiCall::Failed:
      return -1;
    case UiCall::NotRun:
      break;
  }
  return hasUi() ? win::IDCANCEL : -1;
}

}  // namespace plat::gui
