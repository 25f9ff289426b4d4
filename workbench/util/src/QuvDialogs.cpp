#include "quvutil/QuvDialogs.h"

#include <QPainter>
#include <QWidget>

#include "QuvInternal.h"
#include "QuvLoginDlg.h"
#include "QuvStringIds.h"
#include "plat/gui/app.h"
#include "plat/gui/prompts.h"
#include "quvutil/QuvMessages.h"
#include "quvutil/QuvPath.h"

using namespace quv::strings;
using plat::gui::ControlKind;
using plat::gui::ControlTemplate;
using plat::gui::DialogTemplate;
using namespace plat::gui;

namespace {

// The controls of the two dialogs beside OK and Cancel.
constexpr int kYesAllButton = 4;
constexpr int kNoButton = 5;
constexpr int kNoAllButton = 6;
constexpr int kQuestionText = 1000;
constexpr int kUserNameField = 1002;
constexpr int kPasswordField = 1003;
constexpr int kQuestionIcon = 135;

// Template 1033: no caption of its own, 317 by 61 units; the question's static grows to its text
// (a question naming a long path), the buttons and the window with it.
const DialogTemplate& YesNoAllTemplate() {
  static const DialogTemplate t{"",
                                317,
                                61,
                                {
                                    {IDOK, ControlKind::PushButton, "&Yes", 15, 40, 50, 15, kDefault},
                                    {kYesAllButton, ControlKind::PushButton, "Yes &All", 75, 40, 50, 15},
                                    {kNoButton, ControlKind::PushButton, "&No", 135, 40, 50, 15},
                                    {kNoAllButton, ControlKind::PushButton, "N&o All", 195, 40, 50, 15},
                                    {IDCANCEL, ControlKind::PushButton, "Cancel", 255, 40, 50, 15},
                                    {kQuestionText, ControlKind::Static, "", 34, 13, 281, 21, kNoPrefix | kPathWrap},
                                    {kQuestionIcon, ControlKind::Picture, "question", 5, 9, 21, 20},
                                },
                                "yesNoAllPrompt"};
  return t;
}

// Template 139.
const DialogTemplate& LoginTemplate() {
  static const DialogTemplate t{"Login Dialog",
                                154,
                                60,
                                {
                                    {-1, ControlKind::Static, "User Name :", 5, 5, 90, 8},
                                    {kUserNameField, ControlKind::Edit, "", 5, 15, 90, 12, kAutoHScroll},
                                    {-1, ControlKind::Static, "Password :", 5, 30, 90, 8},
                                    {kPasswordField, ControlKind::Edit, "", 5, 40, 90, 12, kAutoHScroll | kPassword},
                                    {IDOK, ControlKind::PushButton, "OK", 100, 5, 50, 14, kDefault},
                                    {IDCANCEL, ControlKind::PushButton, "Cancel", 100, 25, 50, 14},
                                },
                                "loginDialog"};
  return t;
}

// The library's own user interface: the GUI layer's message boxes and the library's dialogs.
class CQuvLibraryUserInterface final : public IQuvUserInterface {
 public:
  int MessageBox(const CString& text, const CString& title, UINT style) override {
    return prompts().messageBox({nullptr, text, title, style});
  }
  bool Login(CString& userName, CString& password) override {
    CQuvLoginDlg dialog;
    if (dialog.doModal() != IDOK) return false;
    userName = dialog.m_userName;
    password = dialog.m_password;
    return true;
  }
  CQuvError QuestionYesNoAll(const CString& question, const CString& caption) override {
    CQuvYesNoAllPromptDlg dialog;
    dialog.m_question = question;
    dialog.m_caption = caption;
    dialog.doModal();
    return dialog.m_answer;
  }
};

// Loading the library puts its user interface in force wherever a program or test installs none.
// Never freed: the default may be asked for until the process ends.
[[maybe_unused]] const bool g_libraryUserInterfaceInstalled =
    (QuvSetDefaultUserInterface(new CQuvLibraryUserInterface), true);

}  // namespace

// ---- question with "all" answers ---------------------------------------------------------------------

CQuvError QuvShowQuestionYesNoAll(const CString& question, CString caption, UINT) {
  if (caption.empty()) caption = plat::gui::appName();
  return QuvGetUserInterface().QuestionYesNoAll(question, caption);
}

CQuvYesNoAllPromptDlg::CQuvYesNoAllPromptDlg() : CQuvYesNoAllPromptDlg(nullptr) {}

CQuvYesNoAllPromptDlg::CQuvYesNoAllPromptDlg(CWnd* owner) : Dialog(YesNoAllTemplate(), owner), m_answer(QUV_FAILURE) {
  onClicked(IDOK, [this] { Answer(QUV_ANSWER_YES); });
  onClicked(kYesAllButton, [this] { Answer(QUV_ANSWER_YES_ALL); });
  onClicked(kNoButton, [this] { Answer(QUV_ANSWER_NO); });
  onClicked(kNoAllButton, [this] { Answer(QUV_ANSWER_NO_ALL); });
}

CQuvYesNoAllPromptDlg::~CQuvYesNoAllPromptDlg() = default;

void CQuvYesNoAllPromptDlg::doDataExchange(plat::gui::DataExchange& dx) { dx.text(kQuestionText, m_question); }

bool CQuvYesNoAllPromptDlg::onInitDialog() {
  const bool focus = Dialog::onInitDialog();
  setWindowText(m_caption);
  growToText(kQuestionText);
  return focus;
}

// Cancel, Escape and the close box.
void CQuvYesNoAllPromptDlg::onCancel() { Answer(QUV_CANCELLED); }

void CQuvYesNoAllPromptDlg::Answer(DWORD code) {
  m_answer = CQuvError(code);
  // Every button ends the dialog as OK: only the answer tells them apart.
  Dialog::onOK();
}

// ---- login -------------------------------------------------------------------------------------------

CQuvLoginDlg::CQuvLoginDlg() : Dialog(LoginTemplate()) {}
CQuvLoginDlg::~CQuvLoginDlg() = default;

void CQuvLoginDlg::doDataExchange(plat::gui::DataExchange& dx) {
  dx.text(kPasswordField, m_password);
  dx.text(kUserNameField, m_userName);
}

// ---- folder picker -----------------------------------------------------------------------------------

CQuvError QuvSelectDirectoryDlg(CWnd* owner, const CString& title, CString& path) {
  // The Qt picker needs a display; a fake of the seam does not.
  if (&prompts() == &qtPrompts() && !hasUi())
    return CQuvError(QUV_NO_SHELL_BROWSER, (QuvLoadUtilString(kShellDirectoryBrowserWasNotAvailable) + ".").c_str());
  std::optional<std::string> chosen = prompts().folderDialog(owner, title);
  if (!chosen || chosen->empty()) return CQuvError(QUV_CANCELLED);
  path = QuvNormalizePath(*chosen, false, true);
  return CQuvError();
}

// ---- boxes -------------------------------------------------------------------------------------------

namespace {
void Fill(plat::gui::ControlRef& box, CStringList& list, bool clearFirst) {
  if (!box.bound()) return;
  plat::gui::Controls& controls = box.controls();
  if (clearFirst) controls.resetContent(box.id);
  for (const CString& s : list) controls.addString(box.id, s);
}
}  // namespace

void QuvFillComboBox(CComboBox& box, CStringList& list, bool clearFirst) { Fill(box, list, clearFirst); }
void QuvFillListBox(CListBox& box, CStringList& list, bool clearFirst) { Fill(box, list, clearFirst); }

// ---- picture over a child window ---------------------------------------------------------------------

bool QuvDrawBitmapOnInnerWindow(HBITMAP bitmap, CWnd& outer, CWnd& inner, RECT* margins) {
  if (!bitmap || bitmap->isNull()) return false;
  const QPoint topLeft = inner.mapTo(&outer, QPoint(0, 0));
  int left = topLeft.x(), top = topLeft.y();
  int right = left + inner.width(), bottom = top + inner.height();
  if (margins) {
    // Each edge moves in only as far as it does not pass the opposite one.
    if (left + margins->left <= right) left += margins->left;
    if (right - margins->right >= left) right -= margins->right;
    if (top + margins->top <= bottom) top += margins->top;
    if (bottom - margins->bottom >= top) bottom -= margins->bottom;
  }
  QPainter painter(&outer);
  if (!painter.isActive()) return false;
  painter.drawImage(QRect(left, top, right - left + 1, bottom - top + 1), *bitmap);
  return true;
}
