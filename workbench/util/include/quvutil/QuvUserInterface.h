// The few calls of the library into the user interface go through this interface. A program
// with a user interface installs its own implementation; without one, messages go to standard
// error and dialogs answer Cancel.
#pragma once

#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "quvutil/QuvTypes.h"

// Message-box styles and answers, with their Windows values.
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_RETRYCANCEL = 0x5;
inline constexpr UINT MB_ICONSTOP = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

class IQuvUserInterface {
 public:
  virtual ~IQuvUserInterface() = default;
  // A modal message box (no owner); an empty title means the application's. Returns the button
  // pressed, 0 when no box can be shown.
  virtual int MessageBox(const CString& text, const CString& title, UINT style) = 0;
  // The login dialog, its fields starting with the values passed; true on OK with the entered
  // user name and password, false on Cancel.
  virtual bool Login(CString& userName, CString& password) = 0;
};

// Installs the user interface of the program (null: back to none). Not owned.
void QuvSetUserInterface(IQuvUserInterface* ui);
IQuvUserInterface& QuvGetUserInterface();

// No user interface: message boxes are recorded (and echoed to standard error when asked) and
// answered with a set answer; logins are answered from a queue, then with Cancel.
class CQuvNoUserInterface : public IQuvUserInterface {
 public:
  struct Shown {
    CString text, title;
    UINT style;
  };
  explicit CQuvNoUserInterface(bool echoToStderr = false, int answer = 0);
  int MessageBox(const CString& text, const CString& title, UINT style) override;
  bool Login(CString& userName, CString& password) override;

  void AddLogin(const CString& userName, const CString& password);
  std::vector<Shown> Messages() const;
  int LoginRequests() const;

 private:
  mutable std::mutex m_mutex;
  bool m_echo;
  int m_answer;
  std::deque<std::pair<CString, CString>> m_logins;
  std::vector<Shown> m_shown;
  int m_loginRequests = 0;
};

// Shows the system's text for the calling thread's last system error (title "GetLastError").
void DisplayErrorMessage();
