// The few calls of the library into the user interface go through this interface, so that the
// library itself needs no GUI. Unless a program or test installs another, the default is in force:
// once the library's widget helpers (QuvDialogs.h, libQuvutilGui) are loaded, message boxes through
// the GUI layer's message-box seam (plat::gui::prompts()), the login and the yes-to-all question as
// the library's dialogs; without them, or without a display (and without a fake of the seam),
// message boxes go to standard error and cannot be answered, and dialogs do not run.
#pragma once

#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "plat/gui/win.h"
#include "quvutil/QuvError.h"
#include "quvutil/QuvTypes.h"

// Message-box styles and answers, with their Windows values.
inline constexpr UINT MB_OK = plat::gui::win::MB_OK;
inline constexpr UINT MB_OKCANCEL = plat::gui::win::MB_OKCANCEL;
inline constexpr UINT MB_ABORTRETRYIGNORE = plat::gui::win::MB_ABORTRETRYIGNORE;
inline constexpr UINT MB_YESNOCANCEL = plat::gui::win::MB_YESNOCANCEL;
inline constexpr UINT MB_YESNO = plat::gui::win::MB_YESNO;
inline constexpr UINT MB_RETRYCANCEL = plat::gui::win::MB_RETRYCANCEL;
inline constexpr UINT MB_ICONSTOP = plat::gui::win::MB_ICONSTOP;
inline constexpr UINT MB_ICONQUESTION = plat::gui::win::MB_ICONQUESTION;
inline constexpr UINT MB_ICONEXCLAMATION = plat::gui::win::MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONINFORMATION = plat::gui::win::MB_ICONINFORMATION;
inline constexpr UINT MB_DEFBUTTON2 = plat::gui::win::MB_DEFBUTTON2;
inline constexpr int IDOK = plat::gui::win::IDOK;
inline constexpr int IDCANCEL = plat::gui::win::IDCANCEL;
inline constexpr int IDABORT = plat::gui::win::IDABORT;
inline constexpr int IDRETRY = plat::gui::win::IDRETRY;
inline constexpr int IDIGNORE = plat::gui::win::IDIGNORE;
inline constexpr int IDYES = plat::gui::win::IDYES;
inline constexpr int IDNO = plat::gui::win::IDNO;

class IQuvUserInterface {
 public:
  virtual ~IQuvUserInterface() = default;
  // A modal message box (no owner); an empty title means the application's. Returns the button
  // pressed, 0 when no box can be shown.
  virtual int MessageBox(const CString& text, const CString& title, UINT style) = 0;
  // The login dialog (both fields start empty); true on OK with the entered user name and
  // password, false on Cancel or when it cannot be shown.
  virtual bool Login(CString& userName, CString& password) = 0;
  // The question with Yes, Yes All, No, No All and Cancel under the caption given: the answer
  // code (QUV_ANSWER_YES, QUV_ANSWER_YES_ALL, QUV_ANSWER_NO, QUV_ANSWER_NO_ALL or QUV_CANCELLED),
  // QUV_FAILURE when the question could not be asked.
  virtual CQuvError QuestionYesNoAll(const CString& question, const CString& caption) = 0;
};

// Installs the user interface of the program (null: back to none). Not owned.
void QuvSetUserInterface(IQuvUserInterface* ui);
IQuvUserInterface& QuvGetUserInterface();
// The user interface in force while none is installed: set by the widget helpers as they are
// loaded (null: back to standard error). Not owned.
void QuvSetDefaultUserInterface(IQuvUserInterface* ui);

// No user interface, for tests: message boxes are recorded (and echoed to standard error when
// asked) and answered with a set answer; logins and questions are answered from queues, then
// with Cancel and with 7.
class CQuvNoUserInterface : public IQuvUserInterface {
 public:
  struct Shown {
    CString text, title;
    UINT style;
  };
  explicit CQuvNoUserInterface(bool echoToStderr = false, int answer = 0);
  int MessageBox(const CString& text, const CString& title, UINT style) override;
  bool Login(CString& userName, CString& password) override;
  CQuvError QuestionYesNoAll(const CString& question, const CString& caption) override;

  void AddLogin(const CString& userName, const CString& password);
  void AddQuestionAnswer(DWORD code);
  // The questions asked so far, with their captions.
  std::vector<std::pair<CString, CString>> Questions() const;
  std::vector<Shown> Messages() const;
  int LoginRequests() const;

 private:
  mutable std::mutex m_mutex;
  bool m_echo;
  int m_answer;
  std::deque<std::pair<CString, CString>> m_logins;
  std::deque<DWORD> m_answers;
  std::vector<std::pair<CString, CString>> m_questions;
  std::vector<Shown> m_shown;
  int m_loginRequests = 0;
};

// Shows the system's text for the calling thread's last system error (title "GetLastError").
void DisplayErrorMessage();

// Shows text (with source file: string 518 "%s\nFILE: %s\nLINE:%d") in a message box of the
// application with the style given; the button pressed as an answer: OK and Yes QUV_ANSWER_YES,
// No QUV_ANSWER_NO, Abort QUV_ABORTED, Retry QUV_ANSWER_RETRY, Ignore QUV_SKIPPED, any other
// QUV_CANCELLED; QUV_NO_MESSAGE_BOX with string 519 when no box could be shown.
CQuvError QuvShowAppError(const CString& text, UINT style, const char* sourceFile, DWORD line);
