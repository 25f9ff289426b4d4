/*
 * Builds the command utility's three windows from Qt widgets and joins them to TCommandUtility,
 * which holds the lines, the selection and the connection. A click in the main window goes through
 * Guarded to a handler that calls the utility; the utility answers through the callbacks set in
 * the constructor, so its lines and selection come back by ShowList and received lines go to the
 * results memo. Both dialogs are made once as children of the main window and shown again as
 * needed, so each must be filled before it opens: SetLines for the commands, Load for the
 * settings. The settings dialog writes its file itself on OK, while the commands dialog hands its
 * lines back to the caller.
 */
#include "CommandUtilityForm.h"

#include <algorithm>
#include <system_error>

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include "plat/fs/path.h"
#include "plat/gui/app.h"
#include "plat/gui/prompts.h"
#include "plat/gui/text.h"
#include "plat/gui/win.h"
#include "pw/KvErrors.h"
#include "pw/KvFunc.h"
#include "pw/Protocol.h"

namespace pw {

using plat::gui::fromQt;
using plat::gui::toQt;

namespace {

// The longest NetBIOS name the user may type.
constexpr int kNetbiosNameLength = 16;

void ShowError(QWidget* owner, const std::string& text) {
  plat::gui::prompts().messageBox({owner, text, "", plat::gui::win::MB_OK | plat::gui::win::MB_ICONSTOP});
}

// Needs the final size of the window, so it must run after the size is set. On a free area of 1920
// x 1040 at 0,0 the centre is 959,519, and a window of 620 x 440 moves to 649,299. Without a
// screen the window stays where it is.
void Centre(QWidget& w) {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    w.move(area.center() - QPoint(w.width() / 2, w.height() / 2));
  }
}

QPushButton* Button(QWidget* parent, const char* name, const char* text) {
  auto* b = new QPushButton(QString::fromLatin1(text), parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

QLineEdit* Edit(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  return e;
}

// The OK (default) and Cancel buttons at the bottom right of a dialog; Cancel rejects it.
QPushButton* OkCancel(QDialog& dialog, QVBoxLayout& layout, const char* okName, const char* cancelName) {
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  QPushButton* ok = Button(&dialog, okName, "OK");
  ok->setDefault(true);
  QPushButton* cancel = Button(&dialog, cancelName, "Cancel");
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout.addLayout(buttons);
  // OK is returned unconnected, because one dialog accepts at once and the other must first check
  // and write.
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  return ok;
}

// A memo of request lines: a fixed font, no wrapping, both scroll bars.
QPlainTextEdit* Memo(QWidget* parent) {
  auto* memo = new QPlainTextEdit(parent);
  memo->setObjectName(QStringLiteral("Memo1"));
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Starts from the memo's own font, so only the family changes and the size stays.
  QFont fixed = memo->font();
  fixed.setFamily(QStringLiteral("DejaVu Sans Mono"));
  memo->setFont(fixed);
  return memo;
}

}  // namespace

// ---- Edit Commands ------------------------------------------------------------------------------------

TEditCommandsForm::TEditCommandsForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TEditCommandsForm"));
  setWindowTitle(QStringLiteral("Edit Commands"));
  auto* layout = new QVBoxLayout(this);
  FMemo = Memo(this);
  layout->addWidget(FMemo);
  QPushButton* ok = OkCancel(*this, *layout, "Button1", "Button2");
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  resize(480, 320);
}

// Puts a line feed between lines and none after the last: "a" and "b" become "a\nb", which
// GetLines splits again at the same character.
void TEditCommandsForm::SetLines(const std::vector<std::string>& Lines) {
  std::string text;
  for (std::size_t i = 0; i < Lines.size(); ++i) text += (i ? "\n" : "") + Lines[i];
  FMemo->setPlainText(toQt(text));
}

// Takes one line per line feed and drops one empty piece at the end: "a\nb\n" gives "a" and "b",
// while "a\n\n" gives "a" and an empty line. Empty lines in the middle stay.
std::vector<std::string> TEditCommandsForm::GetLines() const {
  std::vector<std::string> lines;
  const QString text = FMemo->toPlainText();
  if (text.isEmpty()) return lines;
  for (const QString& line : text.split(QLatin1Char('\n'))) lines.push_back(fromQt(line));
  // A line end after the last line starts no line of its own.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

void TEditCommandsForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FMemo->setFocus();
  // textCursor returns a copy, so the moved cursor takes effect only when it is set back. The
  // dialog is reused, and this makes each opening start at the first line.
  QTextCursor c = FMemo->textCursor();
  c.movePosition(QTextCursor::Start);
  FMemo->setTextCursor(c);
}

// ---- Configuration -------------------------------------------------------------------------------------

TServerSettingsForm::TServerSettingsForm(std::string SettingsFile, QWidget* parent)
    : QDialog(parent), FSettingsFile(std::move(SettingsFile)) {
  setObjectName(QStringLiteral("TServerSettingsForm"));
  setWindowTitle(QStringLiteral("Configuration"));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QFormLayout;
  FProtocol = new QComboBox(this);
  FProtocol->setObjectName(QStringLiteral("cbProtocol"));
  FProtocol->addItems({QStringLiteral("NetBIOS"), QStringLiteral("TCP/IP"), QStringLiteral("SPX/IPX")});
  top->addRow(QStringLiteral("&Protocol:"), FProtocol);
  layout->addLayout(top);

  // The three panels take the same place; one shows at a time.
  auto* panels = new QGridLayout;
  // Makes one named panel in the shared grid cell and returns its form for the rows; the panel
  // itself is looked up by that name further down.
  auto panel = [this, panels](const char* name) {
    auto* w = new QWidget(this);
    w->setObjectName(QString::fromLatin1(name));
    // The dialog keeps the size of the tallest panel whichever shows.
    QSizePolicy policy = w->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    w->setSizePolicy(policy);
    auto* form = new QFormLayout(w);
    form->setContentsMargins(0, 0, 0, 0);
    panels->addWidget(w, 0, 0, Qt::AlignTop);
    return form;
  };
  // The fields are created with the dialog as parent, but a form laid out on a panel takes its
  // rows' widgets under that panel. Hiding a panel therefore hides its fields and labels with it.
  QFormLayout* netbios = panel("pnlNetbios");
  FNetbiosName = Edit(this, "edtNetbiosName");
  FNetbiosName->setMaxLength(kNetbiosNameLength);
  FLana = new QComboBox(this);
  FLana->setObjectName(QStringLiteral("cbLana"));
  netbios->addRow(QStringLiteral("NetBIOS &name:"), FNetbiosName);
  netbios->addRow(QStringLiteral("&Lana:"), FLana);
  QFormLayout* tcp = panel("pnlTcp");
  FTcpAddress = Edit(this, "edtTcpAddress");
  FTcpPort = Edit(this, "edtTcpPort");
  tcp->addRow(QStringLiteral("&Address:"), FTcpAddress);
  tcp->addRow(QStringLiteral("P&ort:"), FTcpPort);
  QFormLayout* spx = panel("pnlSpx");
  FSpxNetwork = Edit(this, "edtSpxNetwork");
  FSpxNode = Edit(this, "edtSpxNode");
  FSpxSocket = Edit(this, "edtSpxSocket");
  spx->addRow(QStringLiteral("&Network:"), FSpxNetwork);
  spx->addRow(QStringLiteral("N&ode:"), FSpxNode);
  spx->addRow(QStringLiteral("&Socket:"), FSpxSocket);
  FPnlNetbios = findChild<QWidget*>(QStringLiteral("pnlNetbios"));
  FPnlTcp = findChild<QWidget*>(QStringLiteral("pnlTcp"));
  FPnlSpx = findChild<QWidget*>(QStringLiteral("pnlSpx"));
  layout->addLayout(panels);
  layout->addStretch();
  layout->addSpacing(10);

  QPushButton* ok = OkCancel(*this, *layout, "btnOK", "btnCancel");
  connect(ok, &QPushButton::clicked, this, [this] { btnOKClick(); });
  // activated fires only when the user picks an entry, not on setCurrentIndex. The selection that
  // Load makes thus switches no panel; showEvent does that.
  connect(FProtocol, &QComboBox::activated, this, [this](int) { cbProtocolChange(); });
  setMinimumWidth(340);

  // FormCreate: the LANAs of this machine.
  try {
    // Filled once for the life of the dialog; Load only selects among these entries.
    for (const std::string& lana : GetLanaTextList(ProtocolClassOf<TProtocol>())) FLana->addItem(toQt(lana));
  } catch (const std::exception&) {
    // No NetBIOS transport: the list stays empty.
  }
}

// Reads the file again at each opening, so edits left in the controls by a Cancel are overwritten.
// The read comes before the first change to a control, so a file that cannot be read leaves them
// as they were.
bool TServerSettingsForm::Load() {
  try {
    const TServerSettings s = TServerSettings::Read(FSettingsFile, LocalAddress());
    // A name longer than a NetBIOS name shows whole, for the check of OK to refuse: the user
    // decides, rather than a cut the file would get back without a word.
    FNetbiosName->setMaxLength(std::max<int>(kNetbiosNameLength, static_cast<int>(toQt(s.NetbiosName).size())));
    // setText cuts a text at the limit, so the limit has to be raised first: a name of 20
    // characters gives a limit of 20, one of 6 gives 16 again.
    FNetbiosName->setText(toQt(s.NetbiosName));
    FTcpAddress->setText(toQt(s.TcpAddress));
    FTcpPort->setText(toQt(s.TcpPort));
    FSpxNetwork->setText(toQt(s.SpxNetwork));
    FSpxNode->setText(toQt(s.SpxNode));
    FSpxSocket->setText(toQt(s.SpxSocket));
    // The LANA must match an entry exactly, case included. With no match the first entry is
    // selected, or none when the list is empty, which the check of OK sees as a missing LANA.
    const int lana = FLana->findText(toQt(s.NetbiosLana), Qt::MatchFixedString | Qt::MatchCaseSensitive);
    FLana->setCurrentIndex(lana >= 0 ? lana : (FLana->count() ? 0 : -1));
    // Matched without regard to case, so "tcp/ip" in the file selects TCP/IP and OK writes back
    // the spelling of the box. An unknown protocol gives -1: no panel shows and the check of OK
    // asks for a protocol.
    FProtocol->setCurrentIndex(FProtocol->findText(toQt(s.Protocol), Qt::MatchFixedString));
  } catch (const std::system_error& e) {
    // system_error is itself a std::exception, so this handler must stand before the general one.
    // The dialog is not on screen yet, hence its parent owns the box.
    ShowError(parentWidget(), "Cannot open the Configuration: the settings file " + FSettingsFile + " cannot be read (" +
                                  e.code().message() + ").");
    return false;
  } catch (const std::exception& e) {
    ShowError(parentWidget(), "Cannot open the Configuration: " + std::string(e.what()) + ".");
    return false;
  }
  return true;
}

void TServerSettingsForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  cbProtocolChange();
  FProtocol->setFocus();
}

// The indexes follow the order in which the constructor adds the protocols, which is also the
// order ValidateSettings expects. With no selection, -1, all three panels are hidden.
void TServerSettingsForm::cbProtocolChange() {
  const int i = FProtocol->currentIndex();
  FPnlNetbios->setVisible(i == 0);
  FPnlTcp->setVisible(i == 1);
  FPnlSpx->setVisible(i == 2);
}

// Takes the fields of the hidden panels too, so writing one protocol's settings keeps the values
// shown for the other two.
TServerSettings TServerSettingsForm::Values() const {
  TServerSettings s;
  s.Protocol = FProtocol->currentIndex() >= 0 ? fromQt(FProtocol->currentText()) : "";
  s.NetbiosName = fromQt(FNetbiosName->text());
  s.NetbiosLana = FLana->currentIndex() >= 0 ? fromQt(FLana->currentText()) : "";
  s.TcpAddress = fromQt(FTcpAddress->text());
  s.TcpPort = fromQt(FTcpPort->text());
  s.SpxNetwork = fromQt(FSpxNetwork->text());
  s.SpxNode = fromQt(FSpxNode->text());
  s.SpxSocket = fromQt(FSpxSocket->text());
  return s;
}

// ValidateSettings has already shown the warning, so a failure here only moves the focus to the
// field and leaves the dialog open.
void TServerSettingsForm::btnOKClick() {
  const TServerSettings s = Values();
  const TSettingsField failed = ValidateSettings(FProtocol->currentIndex(), s, FLana->currentIndex() >= 0);
  QWidget* focus = nullptr;
  switch (failed) {
    case TSettingsField::None: break;
    case TSettingsField::Protocol: focus = FProtocol; break;
    case TSettingsField::NetbiosName: focus = FNetbiosName; break;
    case TSettingsField::NetbiosLana: focus = FLana; break;
    case TSettingsField::TcpAddress: focus = FTcpAddress; break;
    case TSettingsField::TcpPort: focus = FTcpPort; break;
    case TSettingsField::SpxNetwork: focus = FSpxNetwork; break;
    case TSettingsField::SpxNode: focus = FSpxNode; break;
    case TSettingsField::SpxSocket: focus = FSpxSocket; break;
  }
  if (focus) {
    focus->setFocus();
    return;
  }
  // Accepts only after the write has succeeded; on a failure the dialog stays open with what the
  // user typed. The exception has to be caught here, since it must not travel through Qt's event
  // loop.
  try {
    s.Write(FSettingsFile);
  } catch (const std::exception& e) {
    ShowError(this, e.what());
    return;
  }
  accept();
}

// ---- main window -------------------------------------------------------------------------------------

TCommandUtilityForm::TCommandUtilityForm(TCommandUtility::TOptions Options, QWidget* parent)
    : QWidget(parent), FUtility(std::move(Options)) {
  setObjectName(QStringLiteral("TCommandUtilityForm"));
  setWindowTitle(toQt(ProductDisplayName + " Interactive Command Utility"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* commandsLabel = new QLabel(QStringLiteral("Commands:"), this);
  FList = new QListWidget(this);
  FList->setObjectName(QStringLiteral("ListBox1"));
  commandsLabel->setBuddy(FList);
  auto* resultsLabel = new QLabel(QStringLiteral("Results:"), this);
  FMemo = Memo(this);
  FList->setFont(FMemo->font());
  left->addWidget(commandsLabel);
  left->addWidget(FList, 2);
  left->addWidget(resultsLabel);
  left->addWidget(FMemo, 3);
  layout->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  right->addSpacing(commandsLabel->sizeHint().height());
  // One row of the button table: object name, caption and the member function a click runs.
  struct B {
    const char* name;
    const char* text;
    void (TCommandUtilityForm::*handler)();
  };
  for (const B& b : {B{"Button1", "Connect", &TCommandUtilityForm::ConnectClick},
                     B{"Button3", "Submit", &TCommandUtilityForm::SubmitClick},
                     B{"Button4", "Disconnect", &TCommandUtilityForm::DisconnectClick},
                     B{"Button7", "Configure", &TCommandUtilityForm::ConfigureClick},
                     B{"Button8", "Open File", &TCommandUtilityForm::OpenFileClick},
                     B{"Button6", "Edit File", &TCommandUtilityForm::EditFileClick},
                     B{"Button2", "Clear Results", &TCommandUtilityForm::ClearResultsClick},
                     B{"Button5", "Exit", &TCommandUtilityForm::ExitClick}}) {
    QPushButton* button = Button(this, b.name, b.text);
    button->setAutoDefault(false);
    // Copies the handler into the lambda, because b refers to a table that is gone after the loop.
    connect(button, &QPushButton::clicked, this, [this, h = b.handler] { Guarded([&] { (this->*h)(); }); });
    right->addWidget(button);
    // Compared as strings, since == on the bare pointers would compare addresses. The gaps set off
    // the connection buttons and the file buttons.
    if (std::string(b.name) == "Button4" || std::string(b.name) == "Button6") right->addSpacing(10);
  }
  right->addStretch();
  layout->addLayout(right);

  FEdit = new TEditCommandsForm(this);
  FSettings = new TServerSettingsForm(FUtility.SettingsFile(), this);

  FUtility.Owner = this;
  FUtility.OnResult = [this](const std::string& line) { FMemo->appendPlainText(toQt(line)); };
  FUtility.OnListChanged = [this] { ShowList(); };
  FUtility.OnRepaint = [this] { FMemo->repaint(); };
  // Override cursors stack up in the application and each needs its own restore. FCursor lets
  // through only real changes, so two calls with true still push a single cursor.
  FUtility.OnBusy = [this](bool on) {
    if (on == FCursor) return;
    FCursor = on;
    if (on) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
      QApplication::restoreOverrideCursor();
    }
  };
  connect(FList, &QListWidget::currentRowChanged, this, [this](int row) { FUtility.Select(row); });

  setFixedSize(620, 440);
  Centre(*this);
  // Comes last, because loading reports through the owner and the callbacks set above and fills
  // the list by ShowList.
  FUtility.LoadStartFile();
}

// FUtility is destroyed after this body, so its busy callback is cut first; a late call could
// otherwise set the wait cursor again. That cursor belongs to the application and would outlast
// the window, hence the restore.
TCommandUtilityForm::~TCommandUtilityForm() {
  FUtility.OnBusy = nullptr;
  if (FCursor) QApplication::restoreOverrideCursor();
}

// Stops exceptions of a button's handler before they reach Qt's signal code, and shows their text
// instead. Only types derived from std::exception are caught.
template <class Fn>
void TCommandUtilityForm::Guarded(Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    ShowError(this, e.what());
  }
}

void TCommandUtilityForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window can get more than one show event; the platform check runs on the first only.
  if (FActivated) return;
  FActivated = true;
  if (!IsWindowsNT()) {
    plat::gui::prompts().messageBox({this,
                                     "This version of the " + ProductDisplayName +
                                         " Windows Interactive\r\nCommand Utility is designed to work under Windows "
                                         "NT.\r\nPlease use PwConsole95.exe under Windows 95.",
                                     "", plat::gui::win::MB_OK | plat::gui::win::MB_ICONWARNING});
    // Queued rather than called, so that the show in progress ends before the window closes.
    QTimer::singleShot(0, this, &QWidget::close);
  }
}

void TCommandUtilityForm::ShowList() {
  // Clearing and selecting would emit currentRowChanged, which calls Select on the utility while
  // its own state is being shown.
  QSignalBlocker quiet(FList);
  const auto& lines = FUtility.Lines();
  // With an equal count the items stay and only their texts change, so a mere move of the
  // selection does not rebuild the list.
  if (FList->count() != static_cast<int>(lines.size())) {
    FList->clear();
    for (const auto& line : lines) FList->addItem(toQt(line));
  } else {
    for (int i = 0; i < FList->count(); ++i) FList->item(i)->setText(toQt(lines[static_cast<std::size_t>(i)]));
  }
  FList->setCurrentRow(FUtility.Selected());
  if (FUtility.Selected() < 0) FList->clearSelection();
}

// An empty document still has one empty block, which is why a single empty line counts as no
// results.
std::vector<std::string> TCommandUtilityForm::Results() const {
  std::vector<std::string> out;
  for (QTextBlock b = FMemo->document()->begin(); b.isValid(); b = b.next()) out.push_back(fromQt(b.text()));
  if (out.size() == 1 && out.front().empty()) out.clear();
  return out;
}

void TCommandUtilityForm::ConnectClick() { FUtility.Connect(); }
void TCommandUtilityForm::SubmitClick() { FUtility.Submit(); }
void TCommandUtilityForm::DisconnectClick() { FUtility.Disconnect(); }
// The dialog's result is not needed: by the time it is accepted, btnOKClick has written the file.
void TCommandUtilityForm::ConfigureClick() {
  // Opened only on settings it could read: never on empty fields that OK would write back.
  if (FSettings->Load()) plat::gui::execModal(*FSettings, QDialog::Rejected);
}

void TCommandUtilityForm::OpenFileClick() {
  plat::gui::FileDialogRequest open;
  open.owner = this;
  open.filter = "Text Files|*.TXT;*.txt|All Files|*.*||";
  open.defaultExt = "TXT";
  auto chosen = plat::gui::prompts().fileDialog(open);
  // Nothing chosen leaves the current command file as it is.
  if (!chosen || chosen->empty()) return;
  std::string posix;
  // A name that cannot be converted is passed on as chosen, so OpenFile deals with it.
  if (plat::fs::toPosix(chosen->front(), posix) != plat::fs::kOk) posix = chosen->front();
  FUtility.OpenFile(posix);
}

// The memo can still be read after the dialog has closed, since closing only hides it. Cancel
// leaves the utility's lines untouched.
void TCommandUtilityForm::EditFileClick() {
  FEdit->SetLines(FUtility.Lines());
  if (plat::gui::execModal(*FEdit, QDialog::Rejected) != QDialog::Accepted) return;
  FUtility.SetLines(FEdit->GetLines());
}

void TCommandUtilityForm::ClearResultsClick() { FMemo->clear(); }
void TCommandUtilityForm::ExitClick() { close(); }

}  // namespace pw
