#include "quvutil/QuvUserInterface.h"

#include <atomic>
#include <cstdio>

#include "QuvInternal.h"

namespace {
std::atomic<IQuvUserInterface*> g_ui{nullptr};
}  // namespace

void QuvSetUserInterface(IQuvUserInterface* ui) { g_ui.store(ui); }

IQuvUserInterface& QuvGetUserInterface() {
  IQuvUserInterface* ui = g_ui.load();
  return ui ? *ui : quv::LibraryUserInterface();
}

CQuvNoUserInterface::CQuvNoUserInterface(bool echoToStderr, int answer) : m_echo(echoToStderr), m_answer(answer) {}

int CQuvNoUserInterface::MessageBox(const CString& text, const CString& title, UINT style) {
  std::lock_guard lock(m_mutex);
  m_shown.push_back({text, title, style});
  if (m_echo) std::fprintf(stderr, "%s%s%s\n", title.c_str(), title.empty() ? "" : ": ", text.c_str());
  return m_answer;
}

bool CQuvNoUserInterface::Login(CString& userName, CString& password) {
  std::lock_guard lock(m_mutex);
  ++m_loginRequests;
  if (m_logins.empty()) return false;
  userName = m_logins.front().first;
  password = m_logins.front().second;
  m_logins.pop_front();
  return true;
}

CQuvError CQuvNoUserInterface::QuestionYesNoAll(const CString& question, const CString& caption) {
  std::lock_guard lock(m_mutex);
  m_questions.emplace_back(question, caption);
  if (m_answers.empty()) return CQuvError(QUV_FAILURE);
  const DWORD code = m_answers.front();
  m_answers.pop_front();
  return CQuvError(code);
}

void CQuvNoUserInterface::AddQuestionAnswer(DWORD code) {
  std::lock_guard lock(m_mutex);
  m_answers.push_back(code);
}

std::vector<std::pair<CString, CString>> CQuvNoUserInterface::Questions() const {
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
  if (!quv::SystemMessageText(quv::LastSystemError(), text)) text.clear();
  QuvGetUserInterface().MessageBox(text, "GetLastError", MB_ICONINFORMATION);
}
