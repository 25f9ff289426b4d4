// The program's boxes and dialogs on a handheld's screen: message boxes of its own that wrap
// their text to the window's width, and every dialog (the GUI layer's file dialogs and the
// program's own) placed over the main window and no larger than it.
#include <cstring>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "palmsift/Shell.h"
#include "plat/gui/app.h"
#include "plat/gui/text.h"
#include "plat/gui/win.h"

namespace pw::palmsift {

namespace win = plat::gui::win;

namespace {

constexpr int kMargin = 8;
// A box stays this far inside the window on each side, so that it is seen as over it.
constexpr int kInset = 8;
constexpr int kSpacing = 6;
constexpr int kIconSize = 24;
// Room a window manager may take for the title bar.
constexpr int kTitleBar = 28;

struct ButtonSpec {
  int id;
  const char* text;
};

std::vector<ButtonSpec> ButtonsOf(unsigned style) {
  switch (style & win::MB_TYPEMASK) {
    case win::MB_OKCANCEL: return {{win::IDOK, "OK"}, {win::IDCANCEL, "Cancel"}};
    case win::MB_ABORTRETRYIGNORE: return {{win::IDABORT, "&Abort"}, {win::IDRETRY, "&Retry"}, {win::IDIGNORE, "&Ignore"}};
    case win::MB_YESNOCANCEL: return {{win::IDYES, "&Yes"}, {win::IDNO, "&No"}, {win::IDCANCEL, "Cancel"}};
    case win::MB_YESNO: return {{win::IDYES, "&Yes"}, {win::IDNO, "&No"}};
    case win::MB_RETRYCANCEL: return {{win::IDRETRY, "&Retry"}, {win::IDCANCEL, "Cancel"}};
    default: return {{win::IDOK, "OK"}};
  }
}

QStyle::StandardPixmap IconOf(unsigned style) {
  switch (style & win::MB_ICONMASK) {
    case win::MB_ICONSTOP: return QStyle::SP_MessageBoxCritical;
    case win::MB_ICONQUESTION: return QStyle::SP_MessageBoxQuestion;
    case win::MB_ICONEXCLAMATION: return QStyle::SP_MessageBoxWarning;
    case win::MB_ICONINFORMATION: return QStyle::SP_MessageBoxInformation;
    default: return QStyle::SP_CustomBase;
  }
}

// The message box: Escape answers Cancel where there is one, No in a box of Yes and No, and OK in
// a box with OK alone; closing it from its title bar answers Cancel. A button's underlined letter,
// pressed alone, answers it, as its button does.
class HandheldBox : public QDialog {
 public:
  HandheldBox(QWidget* owner, const std::vector<ButtonSpec>& buttons) : QDialog(owner) {
    for (const ButtonSpec& b : buttons) {
      if (b.id == win::IDCANCEL || (buttons.size() == 1 && b.id == win::IDOK)) m_escapeId = b.id;
      if (b.id == win::IDNO && m_escapeId == 0) m_escapeId = b.id;
      if (const char* amp = std::strchr(b.text, '&'); amp && amp[1]) m_letters.push_back({QChar(amp[1]).toUpper(), b.id});
    }
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::ShiftModifier) {
      if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_escapeId != 0) done(m_escapeId);
        return;
      }
      const QString typed = event->text().toUpper();
      for (const auto& [letter, id] : m_letters) {
        if (typed.size() == 1 && typed[0] == letter) {
          done(id);
          return;
        }
      }
    }
    QDialog::keyPressEvent(event);
  }

 private:
  int m_escapeId = 0;
  std::vector<std::pair<QChar, int>> m_letters;
};

int ShowBox(const plat::gui::MessageBoxRequest& r) {
  QWidget* owner = r.owner ? r.owner->window() : g_hMainWnd;
  const std::vector<ButtonSpec> buttons = ButtonsOf(r.style);
  HandheldBox box(owner, buttons);
  box.setObjectName(QStringLiteral("messageBox"));
  box.setWindowTitle(plat::gui::toQt(r.title.empty() ? plat::gui::appName() : r.title));
  // Every box fits the program's window, also one that a dialog over it owns.
  const QWidget* screenOf = g_hMainWnd ? g_hMainWnd : owner;
  const QSize limit = BoxLimit(screenOf ? screenOf->size() : QSize(kHandheldWidth, kHandheldHeight)) -
                      QSize(2 * kInset, 2 * kInset);

  auto* layout = new QVBoxLayout(&box);
  layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  layout->setSpacing(kSpacing);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  auto* top = new QHBoxLayout;
  top->setSpacing(kSpacing);
  layout->addLayout(top);
  int iconWidth = 0;
  if (const QStyle::StandardPixmap icon = IconOf(r.style); icon != QStyle::SP_CustomBase) {
    auto* picture = new QLabel(&box);
    picture->setObjectName(QStringLiteral("icon"));
    picture->setPixmap(box.style()->standardIcon(icon, nullptr, &box).pixmap(kIconSize, kIconSize));
    picture->setAlignment(Qt::AlignTop);
    top->addWidget(picture, 0, Qt::AlignTop);
    iconWidth = kIconSize + kSpacing;
  }

  auto* row = new QHBoxLayout;
  row->setSpacing(kSpacing);
  row->addStretch(1);
  std::vector<QPushButton*> made;
  int buttonsWidth = 0, buttonsHeight = 0;
  for (const ButtonSpec& b : buttons) {
    auto* button = new QPushButton(QString::fromLatin1(b.text), &box);
    button->setObjectName(QStringLiteral("id%1").arg(b.id));
    button->setAutoDefault(false);
    const int id = b.id;
    QObject::connect(button, &QPushButton::clicked, &box, [&box, id] { box.done(id); });
    row->addWidget(button);
    made.push_back(button);
    buttonsWidth += button->sizeHint().width() + (made.size() > 1 ? kSpacing : 0);
    buttonsHeight = std::max(buttonsHeight, button->sizeHint().height());
  }
  row->addStretch(1);
  // Buttons that would not fit side by side share the width.
  const int room = limit.width() - 2 * kMargin;
  if (buttonsWidth > room) {
    const int each = (room - kSpacing * static_cast<int>(made.size() - 1)) / static_cast<int>(made.size());
    for (QPushButton* button : made) button->setFixedWidth(each);
    buttonsWidth = room;
  }

  // The text takes the width it needs, up to what the window leaves; longer lines wrap, and a
  // text taller than the window scrolls.
  auto* text = new QLabel(plat::gui::toQt(r.text));
  text->setObjectName(QStringLiteral("text"));
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  const int widest = limit.width() - 2 * kMargin - iconWidth;
  const QRect natural = text->fontMetrics().boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft, text->text());
  const int textWidth = std::clamp(std::max(natural.width() + 2, buttonsWidth - iconWidth), 1, widest);
  text->setFixedWidth(textWidth);
  const int textHeight = text->heightForWidth(textWidth);
  const int tallest = limit.height() - kTitleBar - 2 * kMargin - kSpacing - buttonsHeight;
  if (textHeight > tallest) {
    auto* scroll = new QScrollArea(&box);
    scroll->setObjectName(QStringLiteral("textScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const int bar = scroll->verticalScrollBar()->sizeHint().width();
    text->setFixedWidth(textWidth - bar);
    text->setFixedHeight(text->heightForWidth(textWidth - bar));
    scroll->setWidget(text);
    scroll->setFixedSize(textWidth, tallest);
    top->addWidget(scroll, 1);
  } else {
    text->setParent(&box);
    top->addWidget(text, 1);
  }
  layout->addLayout(row);

  const std::size_t def = (r.style & win::MB_DEFMASK) >> 8;
  QPushButton* chosen = made[def < made.size() ? def : 0];
  chosen->setDefault(true);
  chosen->setFocus(Qt::OtherFocusReason);
  const int answer = plat::gui::execModal(box, win::IDCANCEL);
  return answer == QDialog::Rejected ? win::IDCANCEL : answer;
}

}  // namespace

QSize BoxLimit(const QSize& window) {
  return QSize(std::min(window.width(), kHandheldWidth), std::min(window.height(), kHandheldHeight));
}

QRect PlaceOverWindow(const QRect& window, const QSize& size, const QRect& screen) {
  QRect placed(QPoint(0, 0), size);
  placed.moveCenter(window.center());
  // Inside the window where it fits, then inside the screen.
  auto keepIn = [&placed](const QRect& area) {
    if (placed.width() <= area.width()) {
      if (placed.left() < area.left()) placed.moveLeft(area.left());
      if (placed.right() > area.right()) placed.moveRight(area.right());
    }
    if (placed.height() <= area.height()) {
      if (placed.top() < area.top()) placed.moveTop(area.top());
      if (placed.bottom() > area.bottom()) placed.moveBottom(area.bottom());
    }
  };
  keepIn(window);
  if (!screen.isEmpty()) keepIn(screen);
  return placed;
}

int HandheldPrompts::messageBox(const plat::gui::MessageBoxRequest& request) {
  if (!plat::gui::hasUi()) return plat::gui::qtPrompts().messageBox(request);
  int answer = win::IDCANCEL;
  if (!plat::gui::runOnUiThreadAndWait([&] { answer = ShowBox(request); })) return win::IDCANCEL;
  return answer;
}

std::optional<std::vector<std::string>> HandheldPrompts::fileDialog(const plat::gui::FileDialogRequest& request) {
  plat::gui::FileDialogRequest r = request;
  if (!r.owner) r.owner = g_hMainWnd;
  return plat::gui::qtPrompts().fileDialog(r);
}

std::optional<std::string> HandheldPrompts::folderDialog(QWidget* owner, const std::string& title) {
  return plat::gui::qtPrompts().folderDialog(owner ? owner : g_hMainWnd, title);
}

bool HandheldPrompts::fontDialog(QWidget* owner, plat::gui::LogFont& font, unsigned flags) {
  return plat::gui::qtPrompts().fontDialog(owner ? owner : g_hMainWnd, font, flags);
}

DialogPlacer::DialogPlacer() { qApp->installEventFilter(this); }

DialogPlacer::~DialogPlacer() {
  if (qApp) qApp->removeEventFilter(this);
}

bool DialogPlacer::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Show || !g_hMainWnd) return false;
  auto* dialog = qobject_cast<QDialog*>(watched);
  if (!dialog || !dialog->isWindow() || dialog == g_hMainWnd) return false;
  Fit(*dialog);
  return false;
}

// Beside the buttons, the name and the type had some ninety pixels of a handheld's width, which cut
// a type such as "SQL Files (*.sql)" short. The buttons go on a row of their own under them, side
// by side, and the two fields take the whole width.
namespace {

void ButtonsBelowTheFields(QFileDialog& files) {
  auto* grid = qobject_cast<QGridLayout*>(files.layout());
  auto* buttons = files.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  auto* name = files.findChild<QWidget*>(QStringLiteral("fileNameEdit"));
  auto* type = files.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  if (!grid || !buttons || !name || !type || buttons->orientation() == Qt::Horizontal) return;
  int nameRow = 0, typeRow = 0, column = 0, rows = 0, columns = 0;
  const int nameAt = grid->indexOf(name), typeAt = grid->indexOf(type);
  if (nameAt < 0 || typeAt < 0 || grid->indexOf(buttons) < 0) return;
  grid->getItemPosition(nameAt, &nameRow, &column, &rows, &columns);
  grid->getItemPosition(typeAt, &typeRow, &column, &rows, &columns);
  const int below = grid->rowCount();
  for (QWidget* part : {static_cast<QWidget*>(buttons), name, static_cast<QWidget*>(type)}) grid->removeWidget(part);
  grid->addWidget(name, nameRow, column, 1, -1);
  grid->addWidget(type, typeRow, column, 1, -1);
  buttons->setOrientation(Qt::Horizontal);
  grid->addWidget(buttons, below, 0, 1, -1);
  // The width left over goes to the fields, not to their labels.
  for (int c = 0; c < grid->columnCount(); ++c) grid->setColumnStretch(c, c == column ? 1 : 0);
}

}  // namespace

void DialogPlacer::Fit(QDialog& dialog) {
  const QSize limit = BoxLimit(g_hMainWnd->size());
  if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
    // What a handheld's file dialog shows: the folder, its files, the name and the type.
    files->setViewMode(QFileDialog::List);
    // Short labels leave the fields room to show a name.
    files->setLabelText(QFileDialog::LookIn, QStringLiteral("In:"));
    files->setLabelText(QFileDialog::FileName, QStringLiteral("&Name:"));
    files->setLabelText(QFileDialog::FileType, QStringLiteral("Type:"));
    for (const char* name : {"sidebar", "backButton", "forwardButton", "newFolderButton", "listModeButton",
                             "detailModeButton"}) {
      if (QWidget* part = files->findChild<QWidget*>(QString::fromLatin1(name))) part->hide();
    }
    ButtonsBelowTheFields(*files);
    files->setMinimumSize(files->minimumSizeHint().boundedTo(limit));
    files->resize(limit);
  }
  QSize size = dialog.size();
  if (size.width() > limit.width() || size.height() > limit.height()) {
    dialog.resize(size.boundedTo(limit));
    size = dialog.size();
  }
  // Placed by its frame, which is the window's frame around it (the dialog has none yet).
  const QRect frame = g_hMainWnd->frameGeometry();
  const QSize margins = frame.size() - g_hMainWnd->size();
  const QScreen* screen = g_hMainWnd->screen();
  dialog.move(PlaceOverWindow(frame, size + margins, screen ? screen->availableGeometry() : QRect()).topLeft());
}

}  // namespace pw::palmsift
