/*
 * Keeps strings last in, first out, with the front of the list as the top of the stack.
 */
#include "quvutil/QuvLists.h"

#include "QuvStringIds.h"
#include "quvutil/QuvMessages.h"

using namespace quv::strings;

CQuvStringStack::~CQuvStringStack() = default;

CQuvError CQuvStringStack::Clear() {
  m_list.clear();
  return CQuvError();
}

CQuvError CQuvStringStack::PushToken(const CString& text) {
  m_list.push_front(text);
  return CQuvError();
}

// On an empty stack the error from PeekToken is passed on, and text keeps its old value.
CQuvError CQuvStringStack::PopToken(CString& text) {
  CQuvError error = PeekToken(text);
  if (!error.IsError()) m_list.pop_front();
  return error;
}

CQuvError CQuvStringStack::PeekToken(CString& text) {
  if (m_list.empty()) return CQuvError(QUV_END_OF_DATA, (QuvLoadUtilString(kStackEmpty) + ".").c_str());
  text = m_list.front();
  return CQuvError();
}

DWORD CQuvStringStack::GetCount() { return static_cast<DWORD>(m_list.size()); }
