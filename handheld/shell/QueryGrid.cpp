#include <poll.h>

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include "palmsift/Shell.h"

namespace pw::palmsift {

namespace {
// How often the grid looks whether the box that holds its work back has closed.
constexpr int kModalWatchMs = 50;
// The least a stylus can be sure to hit, in pixels.
constexpr int kSmallestTapTarget = 16;
// A wait for the server longer than this says so on the window's bottom line.
constexpr int kWaitLineDelayMs = 400;
}  // namespace

std::string g_strSqlText;
QComboBox* g_hAliasCombo = nullptr;
QWidget* g_hMainWnd = nullptr;

// The wait for the server while the window goes on: a nested event loop serves paints, timers
// and the socket. The user's input is not taken meanwhile (it would start another command in the
// middle of this one, or close the window under it), except Escape, which ends the wait.
class CQueryGrid::ReplyWait : public QObject, public CTcpLineClient::Waiter {
 public:
  explicit ReplyWait(CQueryGrid& grid) : m_grid(grid) {}

  CTcpLineClient::WaitResult Wait(int socket, bool forWriting, int ms) override {
    pollfd p{socket, static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
    if (::poll(&p, 1, 0) > 0) return CTcpLineClient::kReady;
    if (ms <= 0) return CTcpLineClient::kTimedOut;
    QEventLoop loop;
    QSocketNotifier notifier(static_cast<qintptr>(socket), forWriting ? QSocketNotifier::Write : QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&loop] { loop.exit(CTcpLineClient::kReady); });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&loop] { loop.exit(CTcpLineClient::kTimedOut); });
    timer.start(ms);
    QTimer waitLine;
    waitLine.setSingleShot(true);
    QObject::connect(&waitLine, &QTimer::timeout, &loop, [this] { m_grid.ShowWaitLine(true); });
    waitLine.start(kWaitLineDelayMs);
    // A stylus drag that was scrolling the grid ends here: its release will not be seen.
    m_grid.StopAutoScroll();
    m_loop = &loop;
    qApp->installEventFilter(this);
    const int result = loop.exec();
    m_grid.ShowWaitLine(false);
    qApp->removeEventFilter(this);
    m_loop = nullptr;
    return static_cast<CTcpLineClient::WaitResult>(result);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && m_loop) m_loop->exit(CTcpLineClient::kWaitCancelled);
        return true;
      case QEvent::Close:
        event->ignore();
        return true;
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::InputMethod:
      case QEvent::Drop: return true;
      default: return false;
    }
  }

 private:
  CQueryGrid& m_grid;
  QEventLoop* m_loop = nullptr;
};

CQueryGrid::CQueryGrid(QWidget* parent)
    : CCellGrid(parent), m_replyWait(std::make_unique<ReplyWait>(*this)), m_session(*this) {
  m_session.Attach(*this);
  m_session.SetWaiter(m_replyWait.get());
  m_modalWatch = new QTimer(this);
  m_modalWatch->setInterval(kModalWatchMs);
  QObject::connect(m_modalWatch, &QTimer::timeout, this, [this] {
    if (QApplication::activeModalWidget()) return;
    m_modalWatch->stop();
    std::vector<std::function<void()>> waiting = std::move(m_afterModal);
    m_afterModal.clear();
    for (auto& fn : waiting) Later(std::move(fn));
  });
}

CQueryGrid::~CQueryGrid() = default;

QSize CQueryGrid::SmallestHeadings() const {
  const QFontMetrics metrics(GridFont());
  // The heading cells' raised frame and a pixel of room on each side of the text.
  const int frame = 2 * (Get3DBorderWidth() + 1);
  const int width = metrics.horizontalAdvance(QString::number(CQuerySession::kMaxRows)) + frame;
  const int height = metrics.height() + frame;
  return QSize(std::max(width, kSmallestTapTarget), std::max(height, kSmallestTapTarget));
}

std::string CQueryGrid::AliasText() const {
  return g_hAliasCombo ? g_hAliasCombo->currentText().toStdString() : std::string();
}

void CQueryGrid::SetAliases(const std::vector<std::string>& aliases) {
  if (!g_hAliasCombo) return;
  g_hAliasCombo->clear();
  for (const std::string& alias : aliases) g_hAliasCombo->addItem(QString::fromStdString(alias));
  g_hAliasCombo->setCurrentIndex(aliases.empty() ? -1 : 0);
}

void CQueryGrid::ShowWaitLine(bool on) {
  QWidget* frame = window();
  if (!on || !frame || frame == this) {
    if (m_waitLine) m_waitLine->hide();
    return;
  }
  if (!m_waitLine) {
    m_waitLine = new QLabel(QStringLiteral("Waiting for the server... Esc cancels"), frame);
    m_waitLine->setObjectName(QStringLiteral("waitLine"));
    m_waitLine->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_waitLine->setAutoFillBackground(true);
    m_waitLine->setBackgroundRole(QPalette::ToolTipBase);
    m_waitLine->setForegroundRole(QPalette::ToolTipText);
    m_waitLine->setFrameShape(QFrame::Box);
    m_waitLine->setMargin(2);
  }
  // The window's bottom line, over what is there: the window's parts stay where they are.
  const int height = m_waitLine->sizeHint().height();
  m_waitLine->setGeometry(0, frame->height() - height, frame->width(), height);
  m_waitLine->raise();
  m_waitLine->show();
}

void CQueryGrid::SetWaitCursor(bool on) {
  if (on && !m_wait) m_wait.emplace();
  if (!on) m_wait.reset();
}

int CQueryGrid::EditWindowCommand(EditCommand command) {
  switch (command) {
    case kCut: return EditCut();
    case kCopy: return EditCopy();
    case kPaste: return EditPaste();
    case kUndo: return EditUndo();
  }
  return 0;
}

void CQueryGrid::Later(std::function<void()> fn) {
  // A timer of its own rather than a posted call: the work may wait for the server, and a wait
  // begun while the posted events are being sent can leave a repaint posted meanwhile unsent.
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, this, [this, timer, fn = std::move(fn)]() mutable {
    timer->deleteLater();
    // Nothing of the query goes on under an open box or dialog (a request would hold back the
    // user's answer to it, a notice would stack on it): it waits until the box is closed.
    if (QApplication::activeModalWidget()) {
      m_afterModal.push_back(std::move(fn));
      if (!m_modalWatch->isActive()) m_modalWatch->start();
      return;
    }
    fn();
  });
  timer->start(0);
}

void CQueryGrid::OnGridCreated() { m_session.OnGridCreated(); }
bool CQueryGrid::OnCanMoveCell(int oldColumn, int oldRow, int newColumn, int newRow) {
  return m_session.OnCanMoveCell(oldColumn, oldRow, newColumn, newRow);
}
bool CQueryGrid::OnCanBeginEdit(int column, int row, CCellGridMaskEdit* edit) {
  return m_session.OnCanBeginEdit(column, row, edit);
}
void CQueryGrid::OnNeedMoreRows(int rowCount, int rowsMissing, int storeAnswer) {
  m_session.OnNeedMoreRows(rowCount, rowsMissing, storeAnswer);
}
bool CQueryGrid::OnCanResizeRow(int row) { return m_session.OnCanResizeRow(row); }
void CQueryGrid::OnRowChanged(int oldRow, int newRow) { m_session.OnRowChanged(oldRow, newRow); }
void CQueryGrid::OnCellClicked(int column, int row, int buttonDown, const grid::Rect& cell, const grid::Point& point,
                               int typeResult) {
  m_session.OnCellClicked(column, row, buttonDown, cell, point, typeResult);
}
void CQueryGrid::OnCellDoubleClicked(int column, int row, const grid::Rect& cell, const grid::Point& point,
                                     int typeResult) {
  m_session.OnCellDoubleClicked(column, row, cell, point, typeResult);
}
void CQueryGrid::OnRowHeadingClicked(int row, int buttonDown) { m_session.OnRowHeadingClicked(row, buttonDown); }
void CQueryGrid::OnFetchCell(int column, int row, CCellGridCell* cell) { m_session.OnFetchCell(column, row, cell); }
bool CQueryGrid::OnEditEnd(int column, int row, CCellGridMaskEdit* edit) { return m_session.OnEditEnd(column, row, edit); }
bool CQueryGrid::OnEditMoveCell(int column, int row, int* newColumn, int* newRow) {
  return m_session.OnEditMoveCell(column, row, newColumn, newRow);
}
int CQueryGrid::OnCompareCells(const CCellGridCell* a, const CCellGridCell* b) { return CompareCellTexts(a, b); }
// Without the heading row no column shows its name; without the row numbers no row can be
// highlighted for Delete Row, and no corner is left to drag them back.
bool CQueryGrid::OnColumnHeadingResized(int* height) {
  *height = std::max(*height, SmallestHeadings().height());
  return true;
}
bool CQueryGrid::OnRowHeadingResized(int* width) {
  *width = std::max(*width, SmallestHeadings().width());
  return true;
}
int CQueryGrid::OnGetEditStyle(int column, int row, grid::Rect* editRect, CCellGridCell* cell, std::uint32_t* style,
                               int reserved) {
  m_session.OnGetEditStyle(column, row, editRect, cell, style, reserved);
  return CCellGrid::OnGetEditStyle(column, row, editRect, cell, style, reserved);
}

}  // namespace pw::palmsift
