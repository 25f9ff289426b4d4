// A grid without a window for the tests: an owner that writes down every notification, a view
// that writes down every request and behaves like a widget where the logic relies on it, a text
// box that edits like a single-line edit, and a canvas that writes down what is drawn.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cellgrid/Control.h"

namespace gridtest {

using namespace pw::grid;
using pw::CCellGridCell;
using pw::CCellGridMaskEdit;

// Writes every notification as "Name(arguments)"; the answers come from the hooks. The base is
// the notifications themselves, or a grid widget whose owner this is.
template <class Base = Notifications>
class OwnerOf : public Base {
 public:
  std::vector<std::string> calls;
  // Turning this off stops only the writing; the hooks below still run and answer.
  bool record = true;
  bool recordFetches = false;  // OnFetchCell comes often; it is written only when asked for

  // An empty hook is allowed: the notification then gives its default answer, which is true for
  // moving, scrolling and ending an edit.
  std::function<bool(int, int, int, int)> canMove;
  std::function<bool(int, int, int, int)> canScroll;
  std::function<void(int, int, int)> needMoreRows;
  std::function<void(int, int, CCellGridCell*)> fetch;
  std::function<bool()> editEnd;
  std::function<bool(int*, int*)> editMove;
  std::function<void(int, int, int*)> resizeColumn;  // column, 0 resizing or 1 resized, width*
  std::function<void(int, int)> cellClicked;
  std::function<int(int, int, int)> canShowMenu;

  void Add(const std::string& call) {
    if (record) calls.push_back(call);
  }
  // Joins the numbers with commas and no spaces, so Args(3, -1) gives "3,-1". Expected strings in
  // the tests must match this exactly.
  template <typename... A>
  static std::string Args(A... a) {
    std::string s;
    ((s += (s.empty() ? "" : ",") + std::to_string(a)), ...);
    return s;
  }
  void Clear() { calls.clear(); }

  bool OnCanMoveCell(int a, int b, int c, int d) override {
    // The call is written before the hook runs, so anything the hook itself sets off appears after
    // it in the list.
    Add("OnCanMoveCell(" + Args(a, b, c, d) + ")");
    return canMove ? canMove(a, b, c, d) : true;
  }
  bool OnCanScroll(int a, int b, int c, int d) override {
    Add("OnCanScroll(" + Args(a, b, c, d) + ")");
    return canScroll ? canScroll(a, b, c, d) : true;
  }
  void OnNeedMoreRows(int count, int missing, int answer) override {
    Add("OnNeedMoreRows(" + Args(count, missing, answer) + ")");
    if (needMoreRows) needMoreRows(count, missing, answer);
  }
  void OnRowBeforeFirst(int count, int row) override { Add("OnRowBeforeFirst(" + Args(count, row) + ")"); }
  // One answer for both columns and rows. These two questions are not written to calls.
  bool allowResize = true;
  bool OnCanResizeColumn(int c) override { return allowResize; }
  bool OnCanResizeRow(int r) override { return allowResize; }
  void OnColumnResizing(int c, int* w) override {
    // The width written is the one the grid proposed; the hook may then change it through the
    // pointer.
    Add("OnColumnResizing(" + Args(c, *w) + ")");
    if (resizeColumn) resizeColumn(c, 0, w);
  }
  void OnColumnResized(int c, int* w) override {
    Add("OnColumnResized(" + Args(c, *w) + ")");
    if (resizeColumn) resizeColumn(c, 1, w);
  }
  void OnRowResizing(int r, int* h) override { Add("OnRowResizing(" + Args(r, *h) + ")"); }
  void OnRowResized(int r, int* h) override { Add("OnRowResized(" + Args(r, *h) + ")"); }
  bool OnColumnHeadingResized(int* h) override {
    Add("OnColumnHeadingResized(" + Args(*h) + ")");
    return true;
  }
  bool OnRowHeadingResized(int* w) override {
    Add("OnRowHeadingResized(" + Args(*w) + ")");
    return true;
  }
  void OnColumnChanged(int a, int b) override { Add("OnColumnChanged(" + Args(a, b) + ")"); }
  void OnRowChanged(int a, int b) override { Add("OnRowChanged(" + Args(a, b) + ")"); }
  void OnCellChanged(int a, int b, int c, int d) override { Add("OnCellChanged(" + Args(a, b, c, d) + ")"); }
  void OnLeftColumnChanged(int a, int b) override { Add("OnLeftColumnChanged(" + Args(a, b) + ")"); }
  void OnTopRowChanged(int a, int b) override { Add("OnTopRowChanged(" + Args(a, b) + ")"); }
  void OnCellClicked(int c, int r, int down, const Rect&, const Point&, int answer) override {
    // Written for press and release alike, with down telling them apart. The hook gets only the
    // cell, so it runs for both.
    Add("OnCellClicked(" + Args(c, r, down, answer) + ")");
    if (cellClicked) cellClicked(c, r);
  }
  void OnCellDoubleClicked(int c, int r, const Rect&, const Point&, int answer) override {
    Add("OnCellDoubleClicked(" + Args(c, r, answer) + ")");
  }
  void OnColumnHeadingClicked(int c, int down) override { Add("OnColumnHeadingClicked(" + Args(c, down) + ")"); }
  void OnColumnHeadingDoubleClicked(int c) override { Add("OnColumnHeadingDoubleClicked(" + Args(c) + ")"); }
  void OnRowHeadingClicked(int r, int down) override { Add("OnRowHeadingClicked(" + Args(r, down) + ")"); }
  void OnRowHeadingDoubleClicked(int r) override { Add("OnRowHeadingDoubleClicked(" + Args(r) + ")"); }
  void OnCornerClicked(int down) override { Add("OnCornerClicked(" + Args(down) + ")"); }
  void OnGridKeyDown(int* key, int answer) override { Add("OnGridKeyDown(" + Args(*key, answer) + ")"); }
  void OnFetchCell(int c, int r, CCellGridCell* cell) override {
    if (recordFetches) Add("OnFetchCell(" + Args(c, r) + ")");
    // The hook fills the cell whether or not fetches are being written down.
    if (fetch) fetch(c, r, cell);
  }
  void OnStoreCell(int c, int r, CCellGridCell*) override { Add("OnStoreCell(" + Args(c, r) + ")"); }
  void OnCellTypeEvent(int type, int c, int r, int event, CellTypeEventData* data) override {
    Add("OnCellTypeEvent(" + Args(type, c, r, event) + ")");
    // Only an event that carries a text can be answered this way, and an empty choose leaves that
    // text as it was.
    if (data && data->text && !choose.empty()) *data->text = choose;
  }
  std::string choose;
  bool OnCanBeginEdit(int c, int r, CCellGridMaskEdit*) override {
    Add("OnCanBeginEdit(" + Args(c, r) + ")");
    return canBeginEdit;
  }
  bool canBeginEdit = true;
  // Refuses the one character in refusedChar and accepts the others. Nothing is written to calls,
  // so typing does not fill the list.
  bool OnEditChar(int c, int r, CCellGridMaskEdit*, char16_t* ch) override { return *ch != refusedChar; }
  char16_t refusedChar = 0;
  bool OnEditEnd(int c, int r, CCellGridMaskEdit* edit) override {
    Add("OnEditEnd(" + Args(c, r) + ")");
    // The text and the modified flag are taken before the hook decides, so a test can look at them
    // after the edit has ended.
    endedText = edit->GetText();
    endedModified = edit->GetModify();
    return editEnd ? editEnd() : true;
  }
  std::string endedText;
  bool endedModified = false;
  bool OnEditMoveCell(int c, int r, int* nc, int* nr) override {
    // Shows the target cell as the grid proposed it, before editMove can redirect it through the
    // two pointers.
    Add("OnEditMoveCell(" + Args(c, r, *nc, *nr) + ")");
    return editMove ? editMove(nc, nr) : true;
  }
  void OnMenuCommand(int c, int r, int section, int id) override { Add("OnMenuCommand(" + Args(c, r, section, id) + ")"); }
  int OnCanShowMenu(int c, int r, int section) override {
    Add("OnCanShowMenu(" + Args(c, r, section) + ")");
    // Without a hook the answer is 1.
    return canShowMenu ? canShowMenu(c, r, section) : 1;
  }
  bool OnVScrollTip(int row, int percent, Tip* tip) override {
    Add("OnVScrollTip(" + Args(row, percent) + ")");
    // The tip gets a text that names the row, and the answer true, so a test can tell which row
    // was meant.
    tip->SetText("Row " + std::to_string(row));
    return true;
  }
  bool OnHScrollTip(int column, int percent, Tip* tip) override {
    Add("OnHScrollTip(" + Args(column, percent) + ")");
    tip->SetText("Column " + std::to_string(column));
    return true;
  }
  void OnTabSelected(int id) override { Add("OnTabSelected(" + Args(id) + ")"); }
};
using Owner = OwnerOf<>;

// Edits like a single-line edit control: typing replaces the selection within the limit.
class FakeTextBox : public pw::grid::TextBox {
 public:
  std::u16string text;
  // A limit of 0 means no limit. The selection may run backwards, with start after end.
  int start = 0, end = 0, limit = 0;

  std::u16string GetText() const override { return text; }
  void SetText(std::u16string_view t) override {
    // The limit is not applied here, and the caret goes back to the start of the text.
    text = t;
    start = end = 0;
  }
  void GetSelection(int* s, int* e) const override {
    *s = start;
    *e = end;
  }
  void SetSelection(int s, int e) override {
    start = s;
    end = e;
  }
  void Insert(std::u16string_view t) override {
    // With "abcd" and 1 to 3 selected, inserting "X" gives "aXd" with the caret at 2. Both ends
    // must lie within the text, as substr throws when a start is past the end.
    int a = std::min(start, end), b = std::max(start, end);
    std::u16string next = text.substr(0, a) + std::u16string(t) + text.substr(b);
    // A text that would go over the limit is refused whole, not cut, and the selection stays.
    if (limit > 0 && static_cast<int>(next.size()) > limit) return;
    text = next;
    start = end = a + static_cast<int>(t.size());
  }
  void SetLimit(int l) override { limit = l; }
  // What a user's own edit of the box does (Backspace, paste): the widget reports it.
  void UserEdit(std::u16string_view t, int caret) {
    // Changes the box alone; the control learns nothing from this call.
    text = t;
    start = end = caret;
  }
};

// Writes the requests down; gives the focus and the edit window as a widget would.
class FakeView : public pw::grid::View {
 public:
  // Null until GridWith sets it, so requests made while the Control is being constructed must not
  // go through it; the focus methods check for this.
  Control* control = nullptr;
  std::vector<Rect> invalidated;
  std::vector<Point> scrolled;
  std::vector<int> sections;
  int layouts = 0, scrollBarChanges = 0, flushes = 0;
  bool editorOpen = false, editorShown = false;
  int editorsCreated = 0, editorsDestroyed = 0;
  EditorSpec lastSpec;
  std::unique_ptr<FakeTextBox> box;
  // A replaced box moves here instead of being deleted, so a pointer the control still holds stays
  // valid as long as the view lives.
  std::vector<std::unique_ptr<FakeTextBox>> oldBoxes;  // deleted later, as a widget does
  bool dropListOpen = false;
  Rect dropListRect;
  std::vector<std::string> dropListItems;
  bool tipShown = false;
  Rect tipRect;
  int timerInterval = -1;  // -1: stopped
  bool areaHasFocus = false;
  std::vector<int> menus;

  // Forgets the requests counted or listed here, but keeps the state a widget would keep: focus,
  // editor, drop list, tip and timer. The editor counts and the menus stay as well.
  void Reset() {
    invalidated.clear();
    scrolled.clear();
    sections.clear();
    layouts = scrollBarChanges = flushes = 0;
  }

  void LayoutChanged() override { ++layouts; }
  void InvalidateArea(const Rect& r) override { invalidated.push_back(r); }
  void ScrollArea(int dx, int dy) override { scrolled.push_back({dx, dy}); }
  void InvalidateSection(int s) override { sections.push_back(s); }
  void ScrollBarsChanged() override { ++scrollBarChanges; }
  void FocusToArea() override {
    // The editor loses the focus before the area gains it, the order in which a widget would see
    // the events.
    if (editorOpen && control) control->GetEdit().FocusOut();
    if (!areaHasFocus && control) {
      // Set before the call, so that a request for the focus made from inside AreaFocusIn does not
      // enter it again.
      areaHasFocus = true;
      control->AreaFocusIn();
    }
  }
  void FocusToEditor() override {
    // Without an open editor the area keeps the focus and nothing is sent.
    if (!editorOpen || !control) return;
    if (areaHasFocus) {
      areaHasFocus = false;
      control->AreaFocusOut();
    }
    control->GetEdit().FocusIn();
  }
  void ShowPopupMenu(int section, Point) override { menus.push_back(section); }
  bool captured = false;
  void CaptureStylus(bool on) override { captured = on; }
  pw::grid::TextBox* CreateEditor(const EditorSpec& spec) override {
    // The view owns the box and hands out a plain pointer. The new editor is open but not shown
    // until ShowEditor.
    if (box) oldBoxes.push_back(std::move(box));
    box = std::make_unique<FakeTextBox>();
    lastSpec = spec;
    editorOpen = true;
    editorShown = false;
    ++editorsCreated;
    return box.get();
  }
  void ShowEditor() override {
    editorShown = true;
    // Showing the editor takes the focus from the area; unlike FocusToEditor, it sends no FocusIn
    // to the edit.
    if (areaHasFocus && control) {
      areaHasFocus = false;
      control->AreaFocusOut();
    }
  }
  void DestroyEditor() override {
    // The box itself stays until another editor replaces it, so its text can still be read.
    editorOpen = editorShown = false;
    ++editorsDestroyed;
  }
  void OpenDropList(const Rect& r, const std::vector<std::string>& items, Handle) override {
    dropListOpen = true;
    dropListRect = r;
    dropListItems = items;
  }
  void CloseDropList() override { dropListOpen = false; }
  // The fixed sizes here and in RecordingCanvas agree, and the pixel positions expected by the
  // tests depend on them: "abc" is 18 wide and 12 high. Width counts bytes, so a character of two
  // UTF-8 bytes counts as 12.
  int FontHeight(Handle) override { return 12; }
  int TextWidth(Handle, std::string_view text) override { return 6 * static_cast<int>(text.size()); }
  void ShowTip(const Rect& r) override {
    tipShown = true;
    tipRect = r;
  }
  void HideTip() override { tipShown = false; }
  void StartAutoScroll(int interval) override { timerInterval = interval; }
  void StopAutoScroll() override { timerInterval = -1; }
  // Only counted: no flush follows by itself.
  void FlushLater() override { ++flushes; }
};

// Writes down what is drawn; text is 6 pixels a character and 12 high.
class RecordingCanvas : public pw::grid::Canvas {
 public:
  struct Fill {
    Rect rect;
    Colour colour;
  };
  struct Text {
    int x, y;
    std::string text;
    Colour colour;
    Rect clip;
    Colour background;
  };
  // Kept in drawing order, which At needs to find the colour on top.
  std::vector<Fill> fills;
  std::vector<Text> texts;
  std::vector<std::vector<Point>> polygons;
  std::vector<Rect> focusRects;
  int lines = 0;

  void FillRect(const Rect& r, Colour c) override { fills.push_back({r, c}); }
  // Lines are counted without their place or colour, so a test can tell only whether and how many
  // were drawn.
  void Line(Point, Point, Colour) override { ++lines; }
  // Keeps the corners alone; a polygon's inside is not a fill and At does not see it.
  void Polygon(const std::vector<Point>& p, Colour, Colour) override { polygons.push_back(p); }
  void FocusRect(const Rect& r) override { focusRects.push_back(r); }
  void SelectFont(Handle) override {}
  int TextWidth(std::string_view t) override { return 6 * static_cast<int>(t.size()); }
  int TextHeight() override { return 12; }
  void Text(int x, int y, std::string_view t, Colour c, const Rect& clip, Colour bg) override {
    // A background covers the whole clip rectangle, so it counts as a fill and At can find it.
    if (bg != kNoColour) fills.push_back({clip, bg});
    texts.push_back({x, y, std::string(t), c, clip, bg});
  }
  void TextWrapped(const Rect& r, std::string_view t, Colour c) override {
    // Written as one text, not broken into lines, with the rectangle as its clip.
    texts.push_back({r.left, r.top, std::string(t), c, r, kNoColour});
  }
  Size BitmapSize(Handle) override { return {16, 16}; }
  void Bitmap(Handle, const Rect&, const Rect&) override {}

  // The texts drawn, in order.
  std::vector<std::string> Strings() const {
    std::vector<std::string> out;
    for (const auto& t : texts) out.push_back(t.text);
    return out;
  }
  // The colour last filled over a pixel.
  Colour At(Point p) const {
    // Searches from the last fill backwards, since a later fill covers an earlier one.
    for (auto f = fills.rbegin(); f != fills.rend(); ++f)
      if (f->rect.Contains(p)) return f->colour;
    return kNoColour;
  }
};

// A grid of the handheld's size: 240 x 320 pixels, headings 50 wide and 20 high, bars 16; the
// owner may be one that overrides more.
template <class OwnerType>
struct GridWith {
  // The control takes references to the owner and the view, so both must be declared before it:
  // members are built in this order and destroyed in reverse.
  OwnerType owner;
  FakeView view;
  Control control{owner, view};

  explicit GridWith(int columns = 10, int rows = 100, Size client = {240, 320}) {
    // Comes first so that focus requests made during the setup reach the control.
    view.control = &control;
    control.SetColumnCount(columns);
    control.SetRowCount(rows);
    control.SetClientSize(client);
    control.GotoCell(0, 0);
    // Drops what the setup itself caused, so a test starts with empty lists at cell 0,0.
    owner.Clear();
    view.Reset();
  }
  // Shows the cell texts as "column,row".
  void NameCells() {
    owner.fetch = [](int c, int r, CCellGridCell* cell) {
      // A cell that already has a text keeps it, so stored cells still show their own.
      if (cell->text.empty()) cell->text = std::to_string(c) + "," + std::to_string(r);
    };
  }
  std::pair<int, int> Current() const { return {control.GetCurrentColumn(), control.GetCurrentRow()}; }
};
using Grid = GridWith<Owner>;

}  // namespace gridtest
