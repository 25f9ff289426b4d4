// The main frame: the menu and, below it, the command bar with its buttons and the alias list.
#include <QComboBox>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QStatusBar>
#include <QToolBar>

#include "palmsift/Shell.h"
#include "plat/gui/win.h"

namespace pw::palmsift {

namespace win = plat::gui::win;
using plat::gui::MenuItem;

namespace {

// The ids lead to handlers registered by the view, the document application and CPalmsiftApp. Two
// labels are also search keys: InitInstance finds the menu titled "&File" and attaches the recent
// files at "Recent File", so changing either text here alone detaches that list.
const std::vector<MenuItem> kMenu = {
    MenuItem::menu("&File", {{win::ID_FILE_NEW, "&New\tCtrl+N"},
                             {win::ID_FILE_OPEN, "&Open...\tCtrl+O"},
                             {win::ID_FILE_SAVE, "&Save\tCtrl+S"},
                             {win::ID_FILE_SAVE_AS, "Save &As..."},
                             MenuItem::separator(),
                             {win::ID_FILE_MRU_FILE1, "Recent File"},
                             MenuItem::separator(),
                             {win::ID_APP_EXIT, "E&xit"}}),
    MenuItem::menu("&Edit", {{win::ID_EDIT_UNDO, "&Undo\tCtrl+Z"},
                             MenuItem::separator(),
                             {win::ID_EDIT_CUT, "Cu&t\tCtrl+X"},
                             {win::ID_EDIT_COPY, "&Copy\tCtrl+C"},
                             {win::ID_EDIT_PASTE, "&Paste\tCtrl+V"},
                             MenuItem::separator(),
                             {ID_PROPERTIES, "P&roperties"}}),
    MenuItem::menu("&Query", {{ID_QUERY_CONNECT, "&Connect"},
                              {ID_QUERY_DISCONNECT, "&Disconnect"},
                              MenuItem::separator(),
                              {ID_QUERY_EXECUTE, "&Execute SQL"},
                              MenuItem::separator(),
                              {ID_QUERY_DELETEROW, "De&lete Row"}}),
    MenuItem::menu("&Help", {{win::ID_APP_ABOUT, "&About Palmsift..."}}),
};

// Cut, Copy, Paste and Undo each have two keys for one command. The key names after the tabs in
// kMenu are written separately, so a change here needs the same change there.
const std::vector<plat::gui::Accelerator> kAccelerators = {
    {QKeySequence(Qt::CTRL | Qt::Key_N), win::ID_FILE_NEW},
    {QKeySequence(Qt::CTRL | Qt::Key_O), win::ID_FILE_OPEN},
    {QKeySequence(Qt::CTRL | Qt::Key_S), win::ID_FILE_SAVE},
    {QKeySequence(Qt::CTRL | Qt::Key_C), win::ID_EDIT_COPY},
    {QKeySequence(Qt::CTRL | Qt::Key_Insert), win::ID_EDIT_COPY},
    {QKeySequence(Qt::CTRL | Qt::Key_V), win::ID_EDIT_PASTE},
    {QKeySequence(Qt::SHIFT | Qt::Key_Insert), win::ID_EDIT_PASTE},
    {QKeySequence(Qt::CTRL | Qt::Key_X), win::ID_EDIT_CUT},
    {QKeySequence(Qt::SHIFT | Qt::Key_Delete), win::ID_EDIT_CUT},
    {QKeySequence(Qt::CTRL | Qt::Key_Z), win::ID_EDIT_UNDO},
    {QKeySequence(Qt::ALT | Qt::Key_Backspace), win::ID_EDIT_UNDO},
    {QKeySequence(Qt::CTRL | Qt::Key_D), ID_QUERY_DELETEROW},
    {QKeySequence(Qt::Key_F1), ID_HELP},
    {QKeySequence(Qt::Key_F6), ID_NEXT_PANE},
    {QKeySequence(Qt::SHIFT | Qt::Key_F6), ID_PREV_PANE},
};

// Each entry pairs a command with the index of its picture in CommandBarImages; {0, -1} is a
// separator.
const std::vector<plat::gui::ToolBarButton> kButtons = {
    {0, -1},
    {win::ID_FILE_NEW, 0},
    {win::ID_FILE_OPEN, 1},
    {win::ID_FILE_SAVE, 2},
    {0, -1},
    {win::ID_EDIT_CUT, 3},
    {win::ID_EDIT_COPY, 4},
    {win::ID_EDIT_PASTE, 5},
    {0, -1},
    {0, -1},
    {ID_QUERY_EXECUTE, 7},
};

// Runs the drawing at once on a transparent 16 by 16 image, so the callback is not kept after the
// return. With antialiasing off, one-pixel lines stay sharp at this size.
QImage Picture(const std::function<void(QPainter&)>& draw) {
  QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  draw(p);
  return image;
}

// Draws a sheet 9 wide and 12 high with its top right corner cut by 3. At (6, 3) it ends at (15,
// 15), the last pixel of the image, so a larger offset would be clipped. The painter keeps the
// black pen and white brush afterwards.
void Page(QPainter& p, int x, int y) {
  p.setPen(Qt::black);
  p.setBrush(Qt::white);
  p.drawPolygon(QPolygon({QPoint(x, y), QPoint(x + 6, y), QPoint(x + 9, y + 3), QPoint(x + 9, y + 12),
                          QPoint(x, y + 12)}));
  // These two lines draw the folded corner inside the cut.
  p.drawLine(x + 6, y, x + 6, y + 3);
  p.drawLine(x + 6, y + 3, x + 9, y + 3);
}

}  // namespace

// The order of the add calls is the numbering kButtons relies on: the first picture is 0 and the
// green triangle of Execute SQL is 7. A picture inserted or removed before another shifts the
// later indexes.
plat::gui::ImageList CommandBarImages() {
  plat::gui::ImageList images(16, 16);
  images.add(Picture([](QPainter& p) { Page(p, 3, 1); }));
  images.add(Picture([](QPainter& p) {
    p.setPen(Qt::black);
    p.setBrush(QColor(230, 200, 90));
    p.drawRect(1, 4, 13, 9);
    p.drawRect(1, 2, 5, 2);
  }));
  images.add(Picture([](QPainter& p) {
    p.setPen(Qt::black);
    p.setBrush(QColor(40, 70, 150));
    p.drawRect(1, 1, 13, 13);
    p.setBrush(Qt::white);
    p.drawRect(4, 1, 7, 5);
    // An outlined drawRect covers one pixel more than its size, so the body above spans 1 to 14.
    // fillRect has no outline and covers rows 9 to 13, which leaves the bottom edge at 14 visible.
    p.fillRect(5, 9, 6, 5, QColor(200, 200, 200));
  }));
  images.add(Picture([](QPainter& p) {
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(4, 1, 10, 10);
    p.drawLine(11, 1, 5, 10);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(1, 10, 4, 4);
    p.drawEllipse(10, 10, 4, 4);
  }));
  images.add(Picture([](QPainter& p) {
    Page(p, 1, 1);
    // Drawn second, so its white fill hides the part of the first sheet beneath it.
    Page(p, 6, 3);
  }));
  images.add(Picture([](QPainter& p) {
    p.setPen(Qt::black);
    p.setBrush(QColor(170, 120, 60));
    p.drawRect(1, 2, 10, 13);
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(4, 1, 4, 2);
    // The sheet comes last to lie over the board and its clip.
    Page(p, 6, 3);
  }));
  images.add(Picture([](QPainter& p) {
    p.setPen(Qt::black);
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(2, 2, 11, 11);
  }));
  images.add(Picture([](QPainter& p) {
    p.setPen(QColor(0, 90, 0));
    p.setBrush(QColor(40, 170, 40));
    p.drawPolygon(QPolygon({QPoint(3, 1), QPoint(13, 8), QPoint(3, 15)}));
  }));
  images.add(Picture([](QPainter& p) {
    p.setPen(Qt::black);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
  }));
  return images;
}

CMainFrame::CMainFrame() : plat::gui::MainFrame(false) {
  setObjectName(QStringLiteral("mainFrame"));
  // The dialogs take their parent from this global when they are constructed, and CQueryGrid.cpp's
  // code shares it; ~CPalmsiftApp clears it once the frame is gone.
  g_hMainWnd = this;
  for (const MenuItem& m : kMenu) menuBar()->addMenu(commands().buildMenu(m, menuBar()));
  commands().addAccelerators(kAccelerators);
  commands().setPrompt(ID_QUERY_EXECUTE, "Run the SQL statement\nExecute SQL");

  m_bar = commands().buildToolBar(kButtons, CommandBarImages(), this);
  m_bar->setObjectName(QStringLiteral("commandBar"));
  m_bar->setMovable(false);
  m_bar->setFloatable(false);
  m_bar->setIconSize(QSize(16, 16));
  // Eleven places and the alias list in the width of a handheld.
  m_bar->setStyleSheet(QStringLiteral("QToolBar { spacing: 0px; padding: 0px; border: 0px; }"
                                      "QToolBar::separator { width: 3px; }"
                                      "QToolButton { padding: 0px; margin: 0px; }"));
  addToolBar(Qt::TopToolBarArea, m_bar);

  // The alias list sits between the last separators and Execute SQL.
  m_alias = new QComboBox(m_bar);
  m_alias->setObjectName(QStringLiteral("id%1").arg(kAliasComboId));
  m_alias->setEditable(false);
  // A tap opens the list without taking the keys from the page; only Tab brings them here, so the
  // alias changes only when the user works the list.
  m_alias->setFocusPolicy(Qt::TabFocus);
  // A fixed width keeps a long alias from pushing Execute SQL off the bar. Nominally seven
  // 16-pixel icons, four 3-pixel separators and this list take 112 + 12 + 70 = 194 of the 240
  // pixels.
  m_alias->setFixedWidth(70);
  m_alias->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // insertWidget places the list ahead of the given action, so buildToolBar must already have put
  // Execute SQL on the bar; Qt appends at the end when the action is not there.
  m_bar->insertWidget(commands().action(ID_QUERY_EXECUTE), m_alias);
  // The grid reads the chosen alias and refills the list through this pointer. While it is null,
  // the alias reads as empty and a refill does nothing.
  g_hAliasCombo = m_alias;

  statusBar()->hide();
  resize(240, 320);
}

}  // namespace pw::palmsift
