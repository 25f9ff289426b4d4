// The workbench's error value: a 32-bit code and an optional message, returned by value from
// every operation and answering as the interface IQuvError as well.
#pragma once

#include <string>
#include <utility>

#include "quvutil/QuvTypes.h"

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
  bool operator==(const GUID&) const = default;
};
using IID = GUID;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);

extern const IID IID_IUnknown;
extern const IID IID_IQuvError;

struct IUnknown {
  virtual HRESULT QueryInterface(const GUID& iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

// Codes of the utility library. 0 to 0x7FFFFFFE are errors, 0x7FFFFFFF is success, codes from
// 0x80000000 up are successful answers.
inline constexpr DWORD QUV_SUCCESS = 0x7FFFFFFF;
inline constexpr DWORD QUV_END_OF_DATA = 1;
inline constexpr DWORD QUV_ANSWER_NO = 2;
inline constexpr DWORD QUV_ANSWER_NO_ALL = 3;
inline constexpr DWORD QUV_CANCELLED = 4;
inline constexpr DWORD QUV_NOT_FOUND = 6;
inline constexpr DWORD QUV_FAILURE = 7;
// An object with the same key is in the object database already.
inline constexpr DWORD QUV_ALREADY_EXISTS = 8;
inline constexpr DWORD QUV_ABORTED = 10;
inline constexpr DWORD QUV_OUT_OF_MEMORY = 12;
inline constexpr DWORD QUV_DLL_NOT_FOUND = 1006;
inline constexpr DWORD QUV_NO_SHELL_BROWSER = 1009;
inline constexpr DWORD QUV_NO_MESSAGE_BOX = 1012;
inline constexpr DWORD QUV_SYSTEM_ERROR = 1017;
inline constexpr DWORD QUV_ANSWER_YES = 0x80000003;
inline constexpr DWORD QUV_ANSWER_YES_ALL = 0x80000004;
inline constexpr DWORD QUV_ANSWER_RETRY = 0x80000005;
inline constexpr DWORD QUV_SKIPPED = 0x80000006;

struct IQuvError : public IUnknown {
  virtual int IsError() = 0;
  virtual int IsSuccess() = 0;
  virtual int HasErrorMsg() = 0;
  virtual DWORD GetErrorCode() = 0;
  virtual BSTR GetErrorBSTRMsg() = 0;
  virtual void SetErrorCode(DWORD code) = 0;
  virtual void SetErrorBSTRMsg(const OLECHAR* text) = 0;
  virtual void SetErrorCodeBSTRMsg(DWORD code, const OLECHAR* text) = 0;
  virtual void AppendBSTRMsg(const OLECHAR* text) = 0;
  virtual void AppendError(IQuvError* other) = 0;
  virtual void PrependBSTRMsg(const OLECHAR* text) = 0;
  virtual void PrependError(IQuvError* other) = 0;

 protected:
  ~IQuvError() = default;
};

class CQuvError : public IQuvError {
 public:
  CQuvError() = default;
  CQuvError(DWORD code);  // NOLINT: codes convert, as callers write "return QUV_FAILURE;"
  CQuvError(DWORD code, const char* text);
  CQuvError(const CQuvError& other) : IQuvError() {
    if (other.m_pData) Assign(other);
  }
  explicit CQuvError(IQuvError* source);

  // IUnknown
  HRESULT QueryInterface(const GUID& iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IQuvError; the tests are answered in line, as every operation's result is tested.
  int IsError() override { return std::as_const(*this).IsError(); }
  int IsSuccess() override { return std::as_const(*this).IsSuccess(); }
  int HasErrorMsg() override { return std::as_const(*this).HasErrorMsg(); }
  DWORD GetErrorCode() override { return std::as_const(*this).GetErrorCode(); }
  BSTR GetErrorBSTRMsg() override;
  void SetErrorCode(DWORD code) override;
  void SetErrorBSTRMsg(const OLECHAR* text) override;
  void SetErrorCodeBSTRMsg(DWORD code, const OLECHAR* text) override;
  void AppendBSTRMsg(const OLECHAR* text) override;
  void AppendError(IQuvError* other) override;
  void PrependBSTRMsg(const OLECHAR* text) override;
  void PrependError(IQuvError* other) override;

  // The value itself is going: its block goes too, COM references or not.
  virtual ~CQuvError() { delete m_pData; }
  virtual const char* GetErrorMsg() const;
  virtual void SetErrorMsg(const char* text);
  virtual void SetErrorCodeMsg(DWORD code, const char* text);
  virtual void AppendMsg(const char* text);
  virtual void AppendError(const CQuvError& other);
  virtual void PrependMsg(const char* text);
  virtual void PrependError(const CQuvError& other);

  // Const forms of the tests, for values held by const reference.
  bool IsError() const { return m_pData && m_pData->code <= QUV_SUCCESS; }
  bool IsSuccess() const { return !m_pData || m_pData->code >= QUV_SUCCESS; }
  bool HasErrorMsg() const { return m_pData && m_pData->hasMessage; }
  DWORD GetErrorCode() const { return m_pData ? m_pData->code : QUV_SUCCESS; }

  void SetErrorMsg(const CString& text) { SetErrorMsg(text.c_str()); }
  void SetErrorCodeMsg(DWORD code, const CString& text) { SetErrorCodeMsg(code, text.c_str()); }
  void AppendMsg(const CString& text) { AppendMsg(text.c_str()); }
  void PrependMsg(const CString& text) { PrependMsg(text.c_str()); }

  // Success over success, what most results are, changes nothing.
  CQuvError& operator=(const CQuvError& other) { return !m_pData && !other.m_pData ? *this : Assign(other); }
  CQuvError& operator=(DWORD code);
  CQuvError& operator=(const char* text);
  CQuvError& operator=(const CString& text) { return *this = text.c_str(); }

  bool operator!() const { return IsError(); }
  operator const char*() const { return GetErrorMsg(); }
  operator CString() const { return GetErrorMsg(); }
  // A value is tested with IsError or operator!: "if (error)" would read the message pointer.
  explicit operator bool() const = delete;

  bool operator==(DWORD code) const;
  bool operator==(const CQuvError& other) const { return *this == other.GetErrorCode(); }
  bool operator!=(DWORD code) const { return !(*this == code); }
  bool operator!=(const CQuvError& other) const { return !(*this == other); }

 private:
  // Success without a message needs no block.
  struct Data {
    ULONG refs = 0;
    DWORD code = QUV_FAILURE;
    bool hasMessage = false;
    CString message;
    bool hasWide = false;
    std::u16string wide;
  };
  CQuvError& Assign(const CQuvError& other);
  void InternalPrepareData();
  void InternalClearMessage();
  void InternalClearData();
  void InternalSetMessage(const char* text);

  Data* m_pData = nullptr;
};

inline bool operator==(DWORD code, const CQuvError& error) { return error == code; }
inline bool operator!=(DWORD code, const CQuvError& error) { return error != code; }

// The library's smart pointer for interface pointers.
template <class T>
class CQuvSafeComPtr {
 public:
  CQuvSafeComPtr() = default;
  explicit CQuvSafeComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  CQuvSafeComPtr(const CQuvSafeComPtr& o) : CQuvSafeComPtr(o.p_) {}
  CQuvSafeComPtr& operator=(const CQuvSafeComPtr& o) {
    if (o.p_) o.p_->AddRef();
    if (p_) p_->Release();
    p_ = o.p_;
    return *this;
  }
  ~CQuvSafeComPtr() {
    if (p_) p_->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }

 private:
  T* p_ = nullptr;
};
template <class T>
using CComPtr = CQuvSafeComPtr<T>;

inline bool operator==(IQuvError* p, const CQuvSafeComPtr<IQuvError>& sp) { return p == sp.get(); }
inline bool operator==(int p, const CQuvSafeComPtr<IQuvError>& sp) {
  return sp.get() == reinterpret_cast<IQuvError*>(static_cast<std::intptr_t>(p));
}
inline bool operator==(const CComPtr<IQuvError>& a, const CQuvSafeComPtr<IQuvError>& b) { return a.get() == b.get(); }
