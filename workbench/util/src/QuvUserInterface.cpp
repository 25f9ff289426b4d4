/*
 * Routes messages, logins and questions to one current user interface: the one set explicitly,
 * else the default, else a plain one that writes to stderr. The error functions at the end ask for
 * it on each call, so a replacement takes effect with the next message. CQuvNoUserInterface
 * answers without a user, taking logins and question answers from queues filled beforehand and
 * recording what it was asked, with one mutex guarding its queues and records.
 */
#include "quvutil/QuvUserInterface.h"

#include <atomic>
#include <cstdio>

#include "QuvInternal.h"
#include "QuvStringIds.h"

using namespace quv::strings;

namespace {

void Echo(const CString& text, const CString& title) {
  std::fprintf(stderr, "%s%s%s\n", title.c_str(), title.empty() ? "" : ": ", text.c_str());
}

// Without the widget helpers nothing can be shown: the text still reaches whoever watches the
// program, and nothing is answered.
class CQuvStderrUserInterface final : public IQuvUserInterface {
 public:
  int MessageBox(const CString& text, const CString& title, UINT) override {
    Echo(text, title);
    // QuvShowAppError turns this 0 into QUV_NO_MESSAGE_BOX.
    return 0;
  }
  bool Login(CString&, CString&) override { return false; }
  CQuvError QuestionYesNoAll(const CString&, const CString&) override { return CQuvError(QUV_FAILURE); }
};

std::atomic<IQuvUserInterface*> g_ui{nullptr};
std::atomic<IQuvUserInterface*> g_defaultUi{nullptr};

}  // namespace

// Only the pointer is kept and nothing here deletes it, so the object must outlive its use. Null
// makes the lookup fall back to the default.
void QuvSetUserInterface(IQuvUserInterface* ui) { g_ui.store(ui); }

void QuvSetDefaultUserInterface(IQuvUserInterface* ui) { g_defaultUi.store(ui); }

IQuvUserInterface& QuvGetUserInterface() {
  if (IQuvUserInterface* ui = g_ui.load()) return *ui;
  if (IQuvUserInterface* ui = g_defaultUi.load()) return *ui;
  static CQuvStderrUserInterface plain;
  return plain;
}

CQuvNoUserInterface::CQuvNoUserInterface(bool echoToStderr, int answer) : m_echo(echoToStderr), m_answer(answer) {}

int CQuvNoUserInterface::MessageBox(const CString& text, const CString& title, UINT style) {
  std::lock_guard lock(m_mutex);
  m_shown.push_back({text, title, style});
  // Echoed under the lock, so the lines of one object appear in the order of its records.
  if (m_echo) Echo(text, title);
  return m_answer;
}

bool CQuvNoUserInterface::Login(CString& userName, CString& password) {
  std::lock_guard lock(m_mutex);
  // Counted before the queue is checked, so refused requests count too; those leave both strings
  // untouched.
  ++m_loginRequests;
  if (m_logins.empty()) return false;
  userName = m_logins.front().first;
  password = m_logins.front().second;
  m_logins.pop_front();
  return true;
}

CQuvError CQuvNoUserInterface::QuestionYesNoAll(const CString& question, const CString& caption) {
  std::lock_guard lock(m_mutex);
  // Recorded even when no answer is queued and the caller gets QUV_FAILURE.
  m_questions.emplace_back(question, caption);
  if (m_answers.empty()) return CQuvError(QUV_FAILURE);
  // Copied out first, since pop_front destroys the element.
  const DWORD code = m_answers.front();
  m_answers.pop_front();
  return CQuvError(code);
}

void CQuvNoUserInterface::AddQuestionAnswer(DWORD code) {
  std::lock_guard lock(m_mutex);
  m_answers.push_back(code);
}

std::vector<std::pair<CString, CString>> CQuvNoUserInterface::Questions() const {
  // The copy is made under the lock, so the caller's list doesn't change as further questions
  // arrive.
  std::lock_guard lock(m_mutex);
  return m_questions;
}

void CQuvNoUserInterface::AddLogin(const CString& userName, const CString& password) {
  std::lock_guard lock(m_mutex);
  m_logins.emplace_back(userName, password);
}

std::vector<CQuvNoUserInterface::Shown> CQuvNoUserInterface::Messages() const {
  std::lock_guard lock(m_mutex);
  return m_shown;
}

int CQuvNoUserInterface::LoginRequests() const {
  std::lock_guard lock(m_mutex);
  return m_loginRequests;
}

void DisplayErrorMessage() {
  CString text;
  // When no text is found for the error, the box still appears, with an empty message.
  if (!quv::SystemMessageText(quv::LastSystemError(), text)) text.clear();
  QuvGetUserInterface().MessageBox(text, "GetLastError", MB_ICONINFORMATION);
}

// ---- error box ---------------------------------------------------------------------------------------

CQuvError QuvShowAppError(const CString& text, UINT style, const char* sourceFile, DWORD line) {
  // The file and line are added only when a source file is given.
  const CString shown =
      sourceFile ? QuvFormat(QuvLoadUtilString(kFILELINE).c_str(), text.c_str(), sourceFile, static_cast<int>(line))
                 : text;
  // Maps the pressed button to an error code, so a CQuvNoUserInterface built with the answer IDNO
  // yields QUV_ANSWER_NO. Values without a case, IDCANCEL among them, count as cancelled.
  switch (QuvGetUserInterface().MessageBox(shown, CString(), style)) {
    case 0:
      return CQuvError(QUV_NO_MESSAGE_BOX, QuvLoadUtilString(kNotEnoughSystemMemoryLeftTo).c_str());
    case IDOK:
    case IDYES:
      return CQuvError(QUV_ANSWER_YES);
    case IDNO:
      return CQuvError(QUV_ANSWER_NO);
    case IDABORT:
      return CQuvError(QUV_ABORTED);
    case IDRETRY:
      return CQuvError(QUV_ANSWER_RETRY);
    case IDIGNORE:
      return CQuvError(QUV_SKIPPED);
    default:
      return CQuvError(QUV_CANCELLED);
  }
}
