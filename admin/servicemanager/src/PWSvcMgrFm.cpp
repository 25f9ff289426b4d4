/*
 * Shows a list of services that follows the service manager object, with commands that act on the
 * selected rows. The object's callbacks lead to RefreshServiceList and CheckStarts, a selection
 * leads to ListViewServicesClick, which sets the status text and the command states, and the
 * commands go through StartOrStop or Launch. Rows and services are matched by position: list row
 * r, counted from 0, is service r + 1 of FServiceManager, so the two must keep the same order.
 * FStartWatch is shared by starting, stopping, refreshing and checking.
 */
#include "PWSvcMgrFm.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "PWSvcMgrAb.h"
#include "PWSvcMgrCn.h"
#include "inidb.h"
#include "plat/gui/app.h"
#include "plat/gui/prompts.h"
#include "plat/gui/text.h"
#include "plat/gui/win.h"
#include "plat/scm.h"

namespace pw {

using plat::gui::fromQt;
using plat::gui::toQt;

namespace {

// Role under which column 0 keeps the service's Name, which no column shows; Rows() reads it back
// for the comparison with a new listing.
constexpr int kNameRole = Qt::UserRole + 1;

enum class TPicture { Properties, Start, Stop, Console, Debug, FindComputer };

// The tool-bar pictures, drawn rather than loaded.
QIcon Picture(TPicture Kind) {
  // 16 by 16 is also the icon size BuildToolBar sets, so the pictures are not scaled on an
  // ordinary screen.
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  switch (Kind) {
    case TPicture::Properties:
      // A sheet with a coloured title and text lines: greys alone read as a disabled button.
      p.setPen(QColor(20, 20, 20));
      p.setBrush(Qt::white);
      p.drawRect(2, 1, 11, 13);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0, 90, 200));
      p.drawRect(3, 2, 10, 3);
      p.setPen(QPen(QColor(0, 60, 150), 1));
      for (int y : {7, 9, 11}) p.drawLine(4, y, 11, y);
      break;
    case TPicture::Start:
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0, 150, 0));
      p.drawPolygon(QPolygon({QPoint(4, 2), QPoint(13, 8), QPoint(4, 14)}));
      break;
    case TPicture::Stop:
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(190, 0, 0));
      p.drawRect(3, 3, 10, 10);
      break;
    case TPicture::Console:
    // Both modes share one picture; only the pen of the prompt differs, amber for debug and light
    // grey for console.
    case TPicture::Debug:
      p.setPen(QColor(40, 40, 40));
      p.setBrush(Qt::black);
      p.drawRect(1, 2, 13, 11);
      p.setPen(QPen(Kind == TPicture::Debug ? QColor(255, 200, 0) : QColor(220, 220, 220), 1.5));
      p.drawLine(3, 5, 6, 7);
      p.drawLine(6, 7, 3, 9);
      p.drawLine(8, 10, 12, 10);
      break;
    case TPicture::FindComputer:
      p.setPen(QPen(QColor(30, 30, 120), 2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(2, 2, 8, 8);
      p.drawLine(9, 9, 14, 14);
      break;
  }
  return QIcon(pixmap);
}

}  // namespace

TFormServiceManager::TFormServiceManager(const TOptions& Options, QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("TFormServiceManager"));
  setWindowTitle(QStringLiteral("Pelliwen Service Manager"));
  resize(433, 297);

  FList = new QTreeWidget(this);
  FList->setObjectName(QStringLiteral("ListViewServices"));
  FList->setColumnCount(3);
  FList->setHeaderLabels({QStringLiteral("Computer"), QStringLiteral("Service"), QStringLiteral("State")});
  FList->setColumnWidth(0, 140);
  FList->setColumnWidth(1, 180);
  FList->setColumnWidth(2, 101);
  FList->setRootIsDecorated(false);
  FList->setItemsExpandable(false);
  FList->setUniformRowHeights(true);
  FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FList->setSelectionBehavior(QAbstractItemView::SelectRows);
  FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FList->setContextMenuPolicy(Qt::CustomContextMenu);
  setCentralWidget(FList);

  FAnimate = new QLabel(QStringLiteral("Looking for the computer..."), this);
  FAnimate->setObjectName(QStringLiteral("Animate"));
  FAnimate->setAlignment(Qt::AlignCenter);
  // The label lies over the list, outside any layout. It needs a background of its own to cover
  // the rows, and PlaceAnimation to give it a position and size.
  FAnimate->setAutoFillBackground(true);
  FAnimate->hide();

  FStatus = new QLabel(this);
  FStatus->setObjectName(QStringLiteral("StatusPanel"));
  statusBar()->setObjectName(QStringLiteral("StatusBar"));
  statusBar()->addWidget(FStatus, 1);

  FEditMachineName = new TINIComboBox(this);
  FEditMachineName->setObjectName(QStringLiteral("EditMachineName"));
  FEditMachineName->setToolTip(QStringLiteral("Computer Name"));
  FEditMachineName->setMaxVisibleItems(32);
  FEditMachineName->setMinimumContentsLength(12);
  FEditMachineName->SetShowItems(TShowItems::siValues);
  FEditMachineName->Ini().SaveSection = "Computers";
  FEditMachineName->SetSection("Computers");
  FEditMachineName->SetIniFileName(Options.IniFileName);

  // The order matters: BuildToolBar puts actions made by BuildMenus on the bar, together with the
  // combo box made above, and SetCommandStates goes through those actions and both Run menus.
  BuildMenus();
  BuildToolBar();
  SetCommandStates({});

  FAboutBox = new TAboutBox(this);
  FComputerDlg = new TComputerNameDlg(this);
  FComputerDlg->InitialText = [this] { return FEditMachineName->currentText(); };
  // OK in the dialog works as if the name had been typed into the combo box and entered there.
  FComputerDlg->Chosen = [this](const QString& Text) {
    FEditMachineName->setEditText(Text);
    ToolButtonMachineNameClick();
  };

  connect(FList, &QTreeWidget::itemSelectionChanged, this, [this] { ListViewServicesClick(); });
  connect(FList, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
    // The states are worked out again just before the pop-up shows them. Without a selection they
    // stay as they are.
    if (!FList->selectedItems().isEmpty()) ListViewServicesClick();
    // For a scroll area Qt reports this position in the viewport's coordinates, so the viewport
    // has to do the mapping.
    FPopup->popup(FList->viewport()->mapToGlobal(At));
  });
  connect(FEditMachineName->lineEdit(), &QLineEdit::returnPressed, this, [this] { ToolButtonMachineNameClick(); });

  // Filter, interval and callbacks are all set before SetActive(true), so a callback that fires
  // during activation already finds its handler.
  FServiceManager.SetFilter("Pelliwen");
  FServiceManager.SetRefreshInterval(Options.RefreshInterval);
  FServiceManager.OnInitialize = [this] { RefreshServiceList(); };
  FServiceManager.OnChange = [this] { RefreshServiceList(); };
  FServiceManager.OnRefresh = [this] { CheckStarts(); };
  FServiceManager.OnRefreshError = [this](const std::string& Message) { ShowException(this, Message); };
  try {
    FServiceManager.SetActive(true);
  } catch (const std::exception& e) {
    // Shown once the window is up: the program stays usable and may look at another computer.
    // The folder the services are kept in is named, since a wrong one is the likely cause.
    const std::string message =
        std::string(e.what()) + "\r\n\r\nThe services of this computer are kept in " + plat::scm::stateDir().string() + ".";
    // The message is captured by value, since the exception is gone when the timer fires.
    QTimer::singleShot(0, this, [this, message] { ShowException(this, message); });
  }

  // Every column in view, the window in the middle of the screen.
  const int columns = FList->columnWidth(0) + FList->columnWidth(1) + FList->columnWidth(2) + 2 * FList->frameWidth();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect available = screen->availableGeometry();
    // With the widths set above and a frame of 1 pixel the sum is 140 + 180 + 101 + 2 = 423, so a
    // window 433 wide keeps its width. A larger sum widens it, but no further than the screen's
    // free width.
    if (columns > width()) resize(std::min(columns, available.width()), height());
    // Comes after the resize, because rect() must already have the final size for the window to be
    // centred.
    move(available.center() - rect().center());
  }
}

TFormServiceManager::~TFormServiceManager() {
  // The callbacks capture this window. They are cleared before the object is deactivated, so
  // nothing that happens during deactivation calls into a window being destroyed.
  FServiceManager.OnInitialize = nullptr;
  FServiceManager.OnChange = nullptr;
  FServiceManager.OnRefresh = nullptr;
  FServiceManager.OnRefreshError = nullptr;
  FServiceManager.SetActive(false);
}

void TFormServiceManager::BuildMenus() {
  // Each call makes a new action owned by the window. The handler is a member pointer, so two
  // actions, such as Start and StartService, can share one.
  auto make = [this](const char* Name, const char* Text, void (TFormServiceManager::*Handler)()) {
    auto* action = new QAction(QString::fromLatin1(Text), this);
    action->setObjectName(QString::fromLatin1(Name));
    connect(action, &QAction::triggered, this, [this, Handler] { (this->*Handler)(); });
    return action;
  };
  // Every command is a pair: the first action serves the Service menu and the tool bar, the second
  // the list's pop-up. Code that enables or disables one must do the same to the other.
  FStart = {make("Start", "&Start", &TFormServiceManager::ToolButtonStartClick),
            make("StartService", "&Start Service", &TFormServiceManager::ToolButtonStartClick)};
  FStop = {make("Stop", "Sto&p", &TFormServiceManager::ToolButtonStopClick),
           make("StopService", "Sto&p Service", &TFormServiceManager::ToolButtonStopClick)};
  FRunConsole = {make("ConsoleMode", "&Console Mode", &TFormServiceManager::ToolButtonRunConsoleClick),
                 make("PopupConsoleMode", "&Console Mode", &TFormServiceManager::ToolButtonRunConsoleClick)};
  FRunDebug = {make("ConsoleModeDebug", "Console Mode (&Debug)", &TFormServiceManager::ToolButtonRunDebugClick),
               make("PopupConsoleModeDebug", "Console Mode (&Debug)", &TFormServiceManager::ToolButtonRunDebugClick)};
  FProperties = {make("Properties", "P&roperties...", &TFormServiceManager::ToolButtonPropertiesClick),
                 make("PopupProperties", "P&roperties...", &TFormServiceManager::ToolButtonPropertiesClick)};
  // Only the first action of each pair gets a picture and a tool tip, since it is the one on the
  // tool bar.
  FStart.Action->setIcon(Picture(TPicture::Start));
  FStop.Action->setIcon(Picture(TPicture::Stop));
  FRunConsole.Action->setIcon(Picture(TPicture::Console));
  FRunDebug.Action->setIcon(Picture(TPicture::Debug));
  FProperties.Action->setIcon(Picture(TPicture::Properties));
  FStart.Action->setToolTip(QStringLiteral("Start Service"));
  FStop.Action->setToolTip(QStringLiteral("Stop Service"));
  FRunConsole.Action->setToolTip(QStringLiteral("Run Console Mode"));
  FRunDebug.Action->setToolTip(QStringLiteral("Run Console Mode (Debug)"));
  FProperties.Action->setToolTip(QStringLiteral("Properties"));

  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("FileMenu"));
  file->addAction(make("Computer", "&Computer...", &TFormServiceManager::ShowComputerDialog));
  file->addSeparator();
  QAction* exit = file->addAction(QStringLiteral("E&xit"));
  exit->setObjectName(QStringLiteral("Exit"));
  connect(exit, &QAction::triggered, this, &QWidget::close);

  // The Service menu and the list's pop-up hold the same entries; each has its own actions.
  auto fill = [this](QMenu* menu, bool popup, const char* runName) {
    auto pick = [popup](const TCommand& c) { return popup ? c.PopupAction : c.Action; };
    menu->addAction(pick(FStart));
    menu->addAction(pick(FStop));
    menu->addSeparator();
    QMenu* run = menu->addMenu(QStringLiteral("&Run"));
    run->setObjectName(QString::fromLatin1(runName));
    run->addAction(pick(FRunConsole));
    run->addAction(pick(FRunDebug));
    menu->addSeparator();
    menu->addAction(pick(FProperties));
    // Handed back so that SetCommandStates can switch the submenu as a whole.
    return run;
  };
  QMenu* service = menuBar()->addMenu(QStringLiteral("&Service"));
  service->setObjectName(QStringLiteral("ServiceMenu"));
  FRunMenu = fill(service, false, "RunMenu");

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("HelpMenu"));
  help->addAction(make("About", "&About...", &TFormServiceManager::ShowAbout));

  FPopup = new QMenu(this);
  FPopup->setObjectName(QStringLiteral("ServicesPopupMenu"));
  FPopupRunMenu = fill(FPopup, true, "PopupRunMenu");
}

void TFormServiceManager::BuildToolBar() {
  QToolBar* bar = addToolBar(QStringLiteral("Tools"));
  bar->setObjectName(QStringLiteral("ToolBar"));
  bar->setMovable(false);
  bar->setIconSize(QSize(16, 16));
  auto button = [bar](QAction* Action, const char* Name) {
    bar->addAction(Action);
    // widgetForAction returns the button the bar made for the action. StartOrStop and
    // ToolButtonMachineNameClick look buttons up by this name to repaint them, so a changed name
    // must be changed there too.
    bar->widgetForAction(Action)->setObjectName(QString::fromLatin1(Name));
  };
  auto spacer = [bar] {
    auto* gap = new QWidget(bar);
    gap->setFixedWidth(8);
    bar->addWidget(gap);
  };
  button(FProperties.Action, "ToolButtonProperties");
  spacer();
  button(FStart.Action, "ToolButtonStart");
  button(FStop.Action, "ToolButtonStop");
  spacer();
  button(FRunConsole.Action, "ToolButtonRunConsole");
  button(FRunDebug.Action, "ToolButtonRunDebug");
  bar->addSeparator();
  auto* label = new QLabel(QStringLiteral(" Computer: "), bar);
  bar->addWidget(label);
  bar->addWidget(FEditMachineName);
  FFindComputer = new QAction(Picture(TPicture::FindComputer), QStringLiteral("Find Computer"), this);
  FFindComputer->setObjectName(QStringLiteral("FindComputer"));
  connect(FFindComputer, &QAction::triggered, this, [this] { ToolButtonMachineNameClick(); });
  button(FFindComputer, "ToolButtonMachineName");
}

void TFormServiceManager::SetCommandStates(const TCommandStates& S) {
  for (auto [command, on] : {std::pair{&FStart, S.Start}, std::pair{&FStop, S.Stop},
                             std::pair{&FRunConsole, S.RunConsole}, std::pair{&FRunDebug, S.RunDebug},
                             std::pair{&FProperties, S.Properties}}) {
    // Both actions of the pair change together, so the pop-up agrees with the menu and the tool
    // bar.
    command->Action->setEnabled(on);
    command->PopupAction->setEnabled(on);
  }
  // The two Run submenus follow RunConsole alone; RunDebug has no say here.
  FRunMenu->setEnabled(S.RunConsole);
  FPopupRunMenu->setEnabled(S.RunConsole);
}

TCommandStates TFormServiceManager::CommandStates() const {
  // Reading the first action of each pair is enough, as the two are switched together.
  return {FStart.Action->isEnabled(), FStop.Action->isEnabled(), FRunConsole.Action->isEnabled(),
          FRunDebug.Action->isEnabled(), FProperties.Action->isEnabled()};
}

// Launch refuses to run programs when this is false, and CommandStatesFor takes it into account
// for the buttons.
bool TFormServiceManager::Local() const { return plat::scm::isLocalComputer(FServiceManager.MachineName()); }

std::string TFormServiceManager::StatusText() const { return fromQt(FStatus->text()); }

bool TFormServiceManager::AnimationVisible() const { return FAnimate->isVisible(); }

// Reads the rows back from the widget, in list order, so a refresh is compared with what is really
// on show and no second copy has to be kept in step.
std::vector<TServiceRow> TFormServiceManager::Rows() const {
  std::vector<TServiceRow> rows;
  for (int i = 0; i < FList->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = FList->topLevelItem(i);
    rows.push_back({fromQt(item->text(0)), fromQt(item->text(1)), fromQt(item->text(2)),
                    fromQt(item->data(0, kNameRole).toString())});
  }
  return rows;
}

// Goes by position, so the result is ascending whatever order the rows were clicked in, and
// front() is the topmost selected row.
std::vector<int> TFormServiceManager::SelectedRows() const {
  std::vector<int> rows;
  for (int i = 0; i < FList->topLevelItemCount(); ++i)
    if (FList->topLevelItem(i)->isSelected()) rows.push_back(i);
  return rows;
}

void TFormServiceManager::RefreshServiceList() {
  // The new listing is compared with the rows on show, and PlanRefresh picks the mildest of three
  // ways to bring the list up to date.
  const std::vector<TServiceRow> now = RowsOf(FServiceManager, &FStartWatch);
  switch (PlanRefresh(Rows(), now)) {
    case TRefreshAction::Nothing:
      return;
    case TRefreshAction::UpdateInPlace:
      // Row k of the new listing goes to item k without a check. PlanRefresh must therefore choose
      // this case only when both hold the same services in the same order; Service and Name are
      // not written here.
      for (int k = 0; k < FList->topLevelItemCount(); ++k) {
        QTreeWidgetItem* item = FList->topLevelItem(k);
        const auto& row = now[static_cast<std::size_t>(k)];
        if (fromQt(item->text(0)) != row.Computer) item->setText(0, toQt(row.Computer));
        if (fromQt(item->text(2)) != row.State) item->setText(2, toQt(row.State));
      }
      // A changed state can change which commands apply, so the selection is evaluated again.
      if (!FList->selectedItems().isEmpty()) ListViewServicesClick();
      return;
    case TRefreshAction::Rebuild: {
      // The buttons keep their states until the next click.
      QSignalBlocker quiet(FList);
      // Without the blocker, clearing a list that has a selection would signal a selection change,
      // and ListViewServicesClick would find no row and reset the commands. A start, stop or
      // launch clicked before a new selection finds no row either and returns.
      FList->clear();
      for (const auto& row : now) {
        auto* item = new QTreeWidgetItem(FList, {toQt(row.Computer), toQt(row.Service), toQt(row.State)});
        item->setData(0, kNameRole, toQt(row.Name));
      }
      FList->clearSelection();
      FitServiceColumn();
      return;
    }
  }
}

void TFormServiceManager::FitServiceColumn() {
  constexpr int kMinimum = 180;
  FList->resizeColumnToContents(1);
  // Fits the column to its contents but not below the minimum: contents that need 150 pixels give
  // 180, contents that need 240 give 240.
  if (FList->columnWidth(1) < kMinimum) FList->setColumnWidth(1, kMinimum);
}

void TFormServiceManager::CheckStarts() {
  std::vector<TStartWatch::TService> services;
  // Services are counted from 1 here, unlike list rows.
  for (int i = 1; i <= FServiceManager.Count(); ++i) services.push_back({FServiceManager.Name(i), FServiceManager.Status(i)});
  const auto stopped = FStartWatch.Check(services, StoppedInError);
  if (stopped.empty()) return;
  // The list is brought up to date first, so the row already shows the new state when the message
  // opens.
  RefreshServiceList();
  for (const auto& [name, records] : stopped) {
    std::string display = name;
    // Check hands back names, not positions, so the display name is searched for. If the service
    // is no longer listed, its plain name is used.
    for (int i = 1; i <= FServiceManager.Count(); ++i)
      if (FServiceManager.Name(i) == name) display = FServiceManager.DisplayName(i);
    // After the refresh that found it: the box's own loop goes on refreshing meanwhile.
    QTimer::singleShot(0, this, [this, text = StoppedAfterStartText(display, name, records)] {
      // The text was composed beforehand and captured by value, so it does not depend on what the
      // listing holds by the time the box opens.
      plat::gui::prompts().messageBox({this, text, "", plat::gui::win::MB_OK | plat::gui::win::MB_ICONEXCLAMATION});
    });
  }
}

void TFormServiceManager::ListViewServicesClick() {
  const std::vector<int> selected = SelectedRows();
  if (selected.empty()) {
    // The status text is left alone here; only the commands are reset.
    SetCommandStates({});
    return;
  }
  // With several rows selected, the topmost alone decides the status text and the command states.
  const int s = selected.front();
  try {
    FStatus->setText(toQt(FServiceManager.ExeName(s + 1)));
    // Start's present state goes in as well, so the result may depend on what StartOrStop or an
    // earlier selection left there.
    SetCommandStates(CommandStatesFor(FServiceManager.Status(s + 1), FStart.Action->isEnabled(), Local()));
  } catch (const std::exception& e) {
    ShowException(this, e.what());
  }
}

void TFormServiceManager::StartOrStop(bool Start) {
  const std::vector<int> selected = SelectedRows();
  if (selected.empty()) return;
  TCommand& command = Start ? FStart : FStop;
  // Disabled before the work begins, so the command cannot be given twice. Nothing here enables it
  // again; that comes with the next evaluation of the selection.
  command.Action->setEnabled(false);
  command.PopupAction->setEnabled(false);
  // repaint() draws at once, while update() would wait for the event loop, which does not run
  // during the calls below.
  if (QWidget* button = findChild<QWidget*>(Start ? QStringLiteral("ToolButtonStart") : QStringLiteral("ToolButtonStop")))
    button->repaint();
  try {
    plat::gui::WaitCursor wait;
    for (int row : selected) {
      const std::string name = FServiceManager.Name(row + 1);
      if (Start) {
        // Watched until it runs: one that stops at once is shown as such, with its log.
        const std::size_t records = TStartWatch::LogRecords(name);
        try {
          FServiceManager.StartService(name);
        } catch (const std::exception& e) {
          // Which service, as whom, and what to change: the system's word alone tells none of it.
          const std::string text = StartFailedText(FServiceManager.DisplayName(row + 1), name, e.what());
          plat::gui::prompts().messageBox({this, text, "", plat::gui::win::MB_OK | plat::gui::win::MB_ICONEXCLAMATION});
          // Ends the whole run: with three services selected and the second failing, the first
          // stays started and the third is not tried.
          return;
        }
        // The log records were counted before the start, so entries the start itself adds can be
        // told from older ones. A service is watched only after StartService returned without an
        // exception.
        FStartWatch.Started(name, records);
      } else {
        // Forgotten before the stop, so that a stop asked for here is not taken for a start that
        // failed.
        FStartWatch.Forget(name);
        FServiceManager.StopService(name);
      }
    }
  } catch (const std::exception& e) {
    ShowException(this, e.what());
  }
}

void TFormServiceManager::ToolButtonStartClick() { StartOrStop(true); }
void TFormServiceManager::ToolButtonStopClick() { StartOrStop(false); }

// Build gets the number of the topmost selected service, counted from 1, and fills in the request
// or the error. The result is true only when the launcher has started the program; a failure has
// already been shown to the user by then.
bool TFormServiceManager::Launch(const std::function<bool(int Service, plat::gui::LaunchRequest&, std::string&)>& Build) {
  const std::vector<int> selected = SelectedRows();
  // Without a selection, or with another computer in view, this returns false without a message.
  if (selected.empty() || !Local()) return false;
  try {
    plat::gui::LaunchRequest request;
    std::string error;
    // Build and the launcher report through the same string, so one message serves both; if Build
    // fails, the launcher is not called.
    if (Build(selected.front() + 1, request, error) && plat::gui::launcher().start(request, error)) return true;
    ShowException(this, error);
  } catch (const std::exception& e) {
    ShowException(this, e.what());
  }
  return false;
}

void TFormServiceManager::Run(TRunMode Mode) {
  const bool started = Launch([&](int s, plat::gui::LaunchRequest& request, std::string& error) {
    return RunRequest(Mode, FServiceManager.DisplayName(s), FServiceManager.ExeName(s), request, error);
  });
  if (!started) return;
  // The console window came up without the focus; the manager stays in front.
  QPointer<TFormServiceManager> self(this);
  // Waits 200 ms because Launch can return before the new program's window is up; raising the
  // manager at once could then come too early.
  QTimer::singleShot(200, this, [self] {
    if (!self) return;
    self->raise();
    self->activateWindow();
  });
}

void TFormServiceManager::ToolButtonRunConsoleClick() { Run(TRunMode::Console); }
void TFormServiceManager::ToolButtonRunDebugClick() { Run(TRunMode::Debug); }

void TFormServiceManager::ToolButtonPropertiesClick() {
  // The result can be ignored, as Launch shows any error itself.
  Launch([&](int s, plat::gui::LaunchRequest& request, std::string& error) {
    return PropertiesRequest(FServiceManager.ExeName(s), request, error);
  });
}

void TFormServiceManager::ToolButtonMachineNameClick() {
  if (QWidget* button = findChild<QWidget*>(QStringLiteral("ToolButtonMachineName"))) button->repaint();
  const std::string text = fromQt(FEditMachineName->currentText());
  std::string failure;
  {
    plat::gui::WaitCursor wait;
    // The label is placed, shown and painted at once, because SetMachineName below holds up the
    // event loop and an ordinary paint would come too late.
    PlaceAnimation();
    FAnimate->show();
    FAnimate->raise();
    FAnimate->repaint();
    const std::string previous = FServiceManager.MachineName();
    try {
      FServiceManager.SetMachineName(text);
      // Saved only after the switch went through, so a name that fails is not added to the list.
      // An exception from saving also leads back to the previous computer.
      SaveMachineName(text);
    } catch (const std::exception& e) {
      failure = e.what();
      try {
        // Returns to the computer shown before and activates the object again. If that fails too,
        // its message is added on a new line, so the user sees both.
        FServiceManager.SetMachineName(previous);
        FServiceManager.SetActive(true);
      } catch (const std::exception& again) {
        failure += std::string("\n") + again.what();
      }
    }
    FAnimate->hide();
  }
  // Shown after the block has ended, when the wait cursor is gone and the label is hidden.
  if (!failure.empty()) ShowException(this, failure);
  // The whole name is selected, so typing replaces it.
  FEditMachineName->lineEdit()->selectAll();
  FEditMachineName->setFocus();
}

void TFormServiceManager::SaveMachineName(const std::string& Name) {
  std::vector<std::string> items = FEditMachineName->Items();
  const std::vector<std::string> before = items;
  // The free function edits the items in place and returns the index to select, negative for none.
  // The pw:: is needed, since this member hides the function of the same name.
  const int select = pw::SaveMachineName(items, Name, FEditMachineName->Ini());
  if (items != before) {
    FEditMachineName->SetItems(items);
  }
  // Comes after SetItems, because the index refers to the new list.
  if (select >= 0) FEditMachineName->setCurrentIndex(select);
}

// The result is not needed: the dialog's Chosen callback does the work on OK.
void TFormServiceManager::ShowComputerDialog() { plat::gui::execModal(*FComputerDlg, QDialog::Rejected); }

void TFormServiceManager::ShowAbout() { plat::gui::execModal(*FAboutBox, QDialog::Rejected); }

void TFormServiceManager::PlaceAnimation() {
  const QRect list = FList->geometry();
  // List and label are both children of the window, so they share coordinates. A list at (0, 50)
  // of 400 by 200 gives a label at (2, 69) of 396 by 179, which leaves 2 pixels free at the sides
  // and the bottom and 19 at the top.
  FAnimate->setGeometry(list.left() + 2, list.top() + 19, list.width() - 4, list.height() - 21);
}

void TFormServiceManager::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // No layout holds the label, so it has to follow the window's size here.
  PlaceAnimation();
}

}  // namespace pw
