// A query session on a grid without a window, for tests: the surface it needs (the SQL text, the
// alias list, notices put off until later), the grid's fake view from the grid's own tests, a
// paint that asks for every visible cell as the widget's would, and the profile in a temporary
// registry that names the server.
#pragma once

#include <stdlib.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "GridHarness.h"
#include "palmsift/QuerySession.h"
#include "palmsift/Settings.h"
#include "plat/gui/fakes.h"
#include "pwtest/support.h"

namespace palmtest {

// The end of the message of a query whose reply did not come in time.
inline constexpr const char* kNoReplyIn1s =
    "\n\nNo reply came within 1 second, so the connection was closed. Choose Connect to connect again.";

class FakeSurface : public pw::QuerySurface {
 public:
  std::string sql;
  std::vector<std::string> aliases;
  int chosen = -1;  // the alias list's selection
  int waitDepth = 0;
  std::vector<EditCommand> editCommands;
  std::deque<std::function<void()>> later;
  gridtest::FakeView* view = nullptr;

  std::string SqlText() const override { return sql; }
  std::string AliasText() const override {
    return chosen >= 0 && chosen < static_cast<int>(aliases.size()) ? aliases[static_cast<std::size_t>(chosen)] : "";
  }
  void SetAliases(const std::vector<std::string>& names) override {
    aliases = names;
    chosen = names.empty() ? -1 : 0;
  }
  void SetWaitCursor(bool on) override { waitDepth = on ? 1 : 0; }
  int EditWindowCommand(EditCommand command) override {
    if (!view || !view->editorOpen) return 0;
    editCommands.push_back(command);
    return 1;
  }
  void Later(std::function<void()> fn) override { later.push_back(std::move(fn)); }
  // Runs what was put off, as the event loop would once the paint is over.
  void RunLater() {
    while (!later.empty()) {
      auto fn = std::move(later.front());
      later.pop_front();
      fn();
    }
  }
};

// The registry of the test: the profile names the server at the port given.
class ServerProfile {
 public:
  explicit ServerProfile(int port, const std::string& address = "127.0.0.1") {
    ::setenv("PW_REGISTRY_USER", (dir_ / "user.reg").string().c_str(), 1);
    pw::palmsift::ServerSettings s;
    s.address = address;
    s.port = std::to_string(port);
    pw::palmsift::SaveServerSettings(s);
  }
  ~ServerProfile() { ::unsetenv("PW_REGISTRY_USER"); }

 private:
  pwtest::TempDir dir_{"palmsift-registry"};
};

struct SessionGrid {
  FakeSurface surface;
  gridtest::FakeView view;
  pw::CQuerySession session{surface};
  pw::grid::Control control{session, view};
  plat::gui::ScriptedPrompts prompts;
  plat::gui::SeamScope scope{prompts};

  SessionGrid() {
    view.control = &control;
    surface.view = &view;
    session.Attach(control);
    control.SetClientSize({240, 280});
    control.Created();
  }

  // Paints every section once; what painting put off (the fetches of the rows painted, notices)
  // is left for RunLater. The texts drawn.
  std::vector<std::string> PaintOnce() {
    gridtest::RecordingCanvas canvas;
    const pw::grid::Layout& l = control.GetLayout();
    control.PaintColumnHeading(canvas, {0, 0, l.columnHeading.Width(), l.columnHeading.Height()});
    control.PaintRowHeading(canvas, {0, 0, l.rowHeading.Width(), l.rowHeading.Height()});
    control.PaintArea(canvas, {0, 0, l.area.Width(), l.area.Height()});
    control.FlushDeferred();
    return canvas.Strings();
  }
  // Paints, and runs what was put off, until a paint changes nothing more: the rows shown are
  // fetched and painted. The texts of the last paint.
  std::vector<std::string> Paint() {
    std::vector<std::string> texts;
    for (int pass = 0; pass < 20; ++pass) {
      const int rows = control.GetRowCount(), columns = control.GetColumnCount();
      texts = PaintOnce();
      const bool putOff = !surface.later.empty();
      surface.RunLater();
      if (!putOff && rows == control.GetRowCount() && columns == control.GetColumnCount()) break;
    }
    return texts;
  }

  // The middle of the cell, scrolled into view first as the user would.
  pw::grid::Point CellPoint(int column, int row) {
    pw::grid::Rect r;
    control.CellRect(column, row, &r);
    const pw::grid::Size area = control.AreaSize();
    if (r.left < 0 || r.right > area.width) control.SetLeftColumn(column);
    if (r.top < 0 || r.bottom > area.height) control.SetTopRow(row);
    control.CellRect(column, row, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  void Tap(int column, int row) {
    const pw::grid::Point p = CellPoint(column, row);
    control.AreaPress(p, 0);
    control.AreaRelease(p, 0);
  }
  void DoubleTap(int column, int row) {
    Tap(column, row);
    control.AreaDoubleClick(CellPoint(column, row), 0);
  }
  // The user's typing in the open in-place edit.
  void Type(const std::string& text) {
    ASSERT_TRUE(view.editorOpen && view.box);
    std::u16string t(text.begin(), text.end());
    view.box->UserEdit(t, static_cast<int>(t.size()));
    control.GetEdit().TextEdited();
  }
  // Double-taps the cell when no row is being edited, taps it otherwise, and types the value.
  void EditCell(int column, int row, const std::string& text) {
    control.GotoCell(column, row);
    if (session.IsEditing()) Tap(column, row);
    else DoubleTap(column, row);
    Type(text);
  }
  // A tap on a row heading.
  void TapRowHeading(int row) {
    pw::grid::Rect r;
    control.CellRect(0, row, &r);
    const pw::grid::Point p{control.GetRowHeadingWidth() / 2, (r.top + r.bottom) / 2};
    control.RowHeadingPress(p, 0);
    control.RowHeadingRelease(p);
  }
  std::string Cell(int column, int row) const { return session.CachedCell(column, row).value_or("<none>"); }
};

}  // namespace palmtest
