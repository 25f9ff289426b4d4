/*
 * Keeps an error's code, message and COM reference count in one heap block that is made on demand;
 * a null m_pData means success without a message. Setters replace or clear the message first and
 * only then prepare the block and write the code, because clearing may free the block. While
 * references are held the block stays, since the count lives in it. Wide text is narrowed on the
 * way in and widened afresh on request.
 */
#include "quvutil/QuvError.h"

#include <string>

#include "QuvInternal.h"

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IQuvError = {0x9CE66C60, 0x78A9, 0x11D1, {0x84, 0x9C, 0x00, 0x60, 0x97, 0x0B, 0xF2, 0x39}};

namespace {
OLECHAR g_emptyWide[1] = {0};
}

void CQuvError::InternalPrepareData() {
  if (!m_pData) m_pData = new Data;
}

// Frees the block too when it holds only success and no references, so callers must test or
// prepare m_pData again afterwards.
void CQuvError::InternalClearMessage() {
  if (!m_pData) return;
  m_pData->hasMessage = false;
  m_pData->message.clear();
  m_pData->message.shrink_to_fit();
  m_pData->hasWide = false;
  m_pData->wide.clear();
  if (m_pData->code == QUV_SUCCESS && m_pData->refs == 0) {
    delete m_pData;
    m_pData = nullptr;
  }
}

void CQuvError::InternalClearData() {
  InternalClearMessage();
  if (!m_pData) return;
  if (m_pData->refs > 0) {
    m_pData->code = QUV_SUCCESS;
  } else {
    delete m_pData;
    m_pData = nullptr;
  }
}

// Leaves the code alone. Null and empty text both mean no message, so hasMessage is set only for
// non-empty text. Passing the object's own message pointer changes nothing.
void CQuvError::InternalSetMessage(const char* text) {
  if (m_pData && m_pData->hasMessage && text == m_pData->message.c_str()) return;
  // The text may point into the message about to be freed: take a copy first.
  CString copy = text ? text : "";
  InternalClearMessage();
  if (!copy.empty()) {
    InternalPrepareData();
    m_pData->message = std::move(copy);
    m_pData->hasMessage = true;
  }
}

CQuvError::CQuvError(DWORD code) {
  if (code != QUV_SUCCESS) {
    InternalPrepareData();
    m_pData->code = code;
  }
}

CQuvError::CQuvError(DWORD code, const char* text) {
  if (code == QUV_SUCCESS && text == nullptr) return;
  InternalSetMessage(text);
  InternalPrepareData();
  m_pData->code = code;
}

// A source with a success code is taken as plain success, and its message is dropped.
CQuvError::CQuvError(IQuvError* source) {
  if (!source || source->GetErrorCode() == QUV_SUCCESS) return;
  SetErrorCodeBSTRMsg(source->GetErrorCode(), source->GetErrorBSTRMsg());
}

HRESULT CQuvError::QueryInterface(const GUID& iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IQuvError || iid == IID_IUnknown) {
    *object = static_cast<IQuvError*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// An object starts with no references, so the first call gives 1.
ULONG CQuvError::AddRef() {
  InternalPrepareData();
  return ++m_pData->refs;
}

ULONG CQuvError::Release() {
  // A value that holds no reference has nothing to release (and may live on the stack).
  if (!m_pData || m_pData->refs == 0) return 0;
  ULONG count = --m_pData->refs;
  // The last release destroys the object itself, so one that is handed out by reference must have
  // been created with new.
  if (count == 0) delete this;
  return count;
}

const char* CQuvError::GetErrorMsg() const { return HasErrorMsg() ? m_pData->message.c_str() : ""; }

// The pointer belongs to this object: the next call or a change of message invalidates it. Without
// a message it is the shared empty text, never null.
BSTR CQuvError::GetErrorBSTRMsg() {
  if (!HasErrorMsg()) return g_emptyWide;
  m_pData->wide = quv::Widen(m_pData->message.c_str());
  m_pData->hasWide = true;
  return m_pData->wide.data();
}

void CQuvError::SetErrorCode(DWORD code) {
  if (code == QUV_SUCCESS) {
    InternalClearData();
    return;
  }
  InternalClearMessage();
  InternalPrepareData();
  m_pData->code = code;
}

void CQuvError::SetErrorMsg(const char* text) { InternalSetMessage(text); }

// Success with a null text resets everything, while success with a non-empty text keeps that text
// as a message.
void CQuvError::SetErrorCodeMsg(DWORD code, const char* text) {
  if (code == QUV_SUCCESS && text == nullptr) {
    InternalClearData();
    return;
  }
  InternalSetMessage(text);
  InternalPrepareData();
  m_pData->code = code;
}

void CQuvError::AppendMsg(const char* text) {
  CString joined = CString(GetErrorMsg()) + (text ? text : "");
  InternalSetMessage(joined.c_str());
}

void CQuvError::PrependMsg(const char* text) {
  CString joined = CString(text ? text : "") + GetErrorMsg();
  InternalSetMessage(joined.c_str());
}

// Only the other error's message is joined on; this error's code stays.
void CQuvError::AppendError(const CQuvError& other) { AppendMsg(CString(other.GetErrorMsg()).c_str()); }
void CQuvError::PrependError(const CQuvError& other) { PrependMsg(CString(other.GetErrorMsg()).c_str()); }

void CQuvError::SetErrorBSTRMsg(const OLECHAR* text) {
  if (!text) {
    SetErrorMsg(static_cast<const char*>(nullptr));
    return;
  }
  SetErrorMsg(quv::Narrow(text).c_str());
}

void CQuvError::SetErrorCodeBSTRMsg(DWORD code, const OLECHAR* text) {
  if (!text) {
    SetErrorCodeMsg(code, static_cast<const char*>(nullptr));
    return;
  }
  SetErrorCodeMsg(code, quv::Narrow(text).c_str());
}

void CQuvError::AppendBSTRMsg(const OLECHAR* text) {
  if (text) AppendMsg(quv::Narrow(text).c_str());
}

void CQuvError::PrependBSTRMsg(const OLECHAR* text) {
  if (text) PrependMsg(quv::Narrow(text).c_str());
}

void CQuvError::AppendError(IQuvError* other) {
  if (other) AppendBSTRMsg(other->GetErrorBSTRMsg());
}

void CQuvError::PrependError(IQuvError* other) {
  if (other) PrependBSTRMsg(other->GetErrorBSTRMsg());
}

// Copies code and message but not the reference count, which belongs to each object.
CQuvError& CQuvError::Assign(const CQuvError& other) {
  if (this == &other) return *this;
  if (!other.m_pData || (other.m_pData->code == QUV_SUCCESS && !other.m_pData->hasMessage)) {
    InternalClearData();
    return *this;
  }
  InternalSetMessage(other.m_pData->hasMessage ? other.m_pData->message.c_str() : nullptr);
  InternalPrepareData();
  m_pData->code = other.m_pData->code;
  return *this;
}

CQuvError& CQuvError::operator=(DWORD code) {
  SetErrorCode(code);
  return *this;
}

CQuvError& CQuvError::operator=(const char* text) {
  SetErrorMsg(text);
  return *this;
}

namespace {
// Maps two ranges of codes onto lower ones so that both forms compare equal: 1005 becomes 5, and
// 0x60000001 becomes 0x40000001. Other codes pass unchanged.
DWORD Fold(DWORD c) {
  if (c >= 1000 && c <= 1018) c -= 1000;
  if (c >= 0x5FFFFFFF && c <= 0x7FFFFFFF) c -= 0x20000000;
  return c;
}
}  // namespace

bool CQuvError::operator==(DWORD code) const {
  if (!m_pData) return code == QUV_SUCCESS;
  return Fold(m_pData->code) == Fold(code);
}
