// The library's user-interface helpers over the GUI layer (the widget helpers' own library,
// libQuvutilGui, with the clipboard and the list and tree controls): the question with yes-to-all
// and no-to-all, the folder picker, filling combo and list boxes, and drawing a picture over the
// area of a child window; with them the error box that turns the user's answer into an error
// value (QuvUserInterface.h). Loading the library makes its message boxes, login and question
// dialogs the default user interface of QuvUserInterface.h.
//
// How to use
// ----------
//   CQuvError answer = QuvShowAppError("Delete the file?", MB_YESNO | MB_ICONQUESTION, nullptr, 0);
//   if (answer == QUV_ANSWER_YES) ...                    // answers have the top bit set, so IsError() is false
//   CQuvError all = QuvShowQuestionYesNoAll("Save x?", "", 0);   // "" : the application's title
//   CString folder;
//   if (!QuvSelectDirectoryDlg(owner, "Workspace Location", folder).IsError()) ...
//
// Boxes and dialogs may be asked for from any thread: they run on the GUI thread and the caller
// waits. Tests answer them with CQuvNoUserInterface (QuvSetUserInterface), with the GUI layer's
// ScriptedPrompts, or with the dialogs' own script (plat::gui::ScriptedDialogs).
#pragma once

#include "plat/gui/dialog.h"
#include "plat/gui/draw.h"
#include "quvutil/QuvError.h"
#include "quvutil/QuvTypes.h"
#include "quvutil/QuvUserInterface.h"

class QImage;
class QWidget;

using CWnd = QWidget;
using HBITMAP = const QImage*;
using RECT = plat::gui::Rect;
// A combo or list box bound as a dialog's member (DataExchange::control).
using CComboBox = plat::gui::ControlRef;
using CListBox = plat::gui::ControlRef;

// The question box with Yes, Yes All, No, No All and Cancel; an empty caption shows the
// application's title. The flags are not looked at.
CQuvError QuvShowQuestionYesNoAll(const CString& question, CString caption, UINT flags);

// The question dialog itself (template 1033).
class CQuvYesNoAllPromptDlg : public plat::gui::Dialog {
 public:
  CQuvYesNoAllPromptDlg();
  explicit CQuvYesNoAllPromptDlg(CWnd* owner);
  ~CQuvYesNoAllPromptDlg() override;

  CString m_question;
  CString m_caption;
  CQuvError m_answer;  // 7 until a button ends the dialog

 protected:
  void doDataExchange(plat::gui::DataExchange& dx) override;
  bool onInitDialog() override;
  void onCancel() override;

 private:
  void Answer(DWORD code);
};

// The folder picker: a chosen folder comes back normalized in path (success); Cancel answers
// QUV_CANCELLED and leaves path as it was; QUV_NO_SHELL_BROWSER when no folder browser can be
// shown.
CQuvError QuvSelectDirectoryDlg(CWnd* owner, const CString& title, CString& path);

// Adds every string of the list, head to tail (a sorted box sorts them), after emptying the box
// when clearFirst is set.
void QuvFillComboBox(CComboBox& box, CStringList& list, bool clearFirst);
void QuvFillListBox(CListBox& box, CStringList& list, bool clearFirst);

// Draws the whole picture stretched over the inner window's rectangle (mapped into the outer
// window, less the margins, the right and bottom edges included) onto the outer window. Call it
// from the outer window's painting (the drawing is not remembered). False for no picture or when
// the outer window is not painting.
bool QuvDrawBitmapOnInnerWindow(HBITMAP bitmap, CWnd& outer, CWnd& inner, RECT* margins);
