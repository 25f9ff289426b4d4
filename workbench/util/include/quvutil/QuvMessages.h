// Message texts: each library's string table, registered under its module name, and the texts
// and error values made from system, shell-execute and COM errors.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "quvutil/QuvError.h"

// One string of a library's string table.
struct QuvStringResource {
  UINT id;
  const char* text;
};

// Registers a string table under a module name ("QUVUTIL.DLL", "QUVSTORE.DLL", ...). Each
// library defines one static instance in the source file that holds its texts; the table must
// outlive the registration. Module names are matched ignoring ASCII case.
class CQuvStringTable {
 public:
  CQuvStringTable(const char* moduleName, const QuvStringResource* strings, std::size_t count);
  ~CQuvStringTable();
  CQuvStringTable(const CQuvStringTable&) = delete;
  CQuvStringTable& operator=(const CQuvStringTable&) = delete;

 private:
  void* m_module;
};

// The module handle of one library, null until its first string is loaded.
class CQuvModuleInformation {
 public:
  CQuvModuleInformation() = default;
  CQuvModuleInformation(const CQuvModuleInformation& other) = default;
  CQuvModuleInformation& operator=(const CQuvModuleInformation& other) = default;
  virtual ~CQuvModuleInformation();
  void SetModuleHandle(HINSTANCE handle) { m_hInstance = handle; }
  HINSTANCE GetModuleHandle() const { return m_hInstance; }

 private:
  HINSTANCE m_hInstance = nullptr;
};

extern CQuvModuleInformation g_UtilModuleInformation;

CString QuvStringFromResourceID(const CString& moduleName, CQuvModuleInformation& cache, UINT id);
HINSTANCE QuvInstanceFrom(const CString& moduleName, CQuvModuleInformation& cache);
// The utility library's own loader.
CString QuvLoadUtilString(UINT id);

CString QuvErrorWas();
CString QuvStringFromWin32Error(DWORD errorCode);
CString QuvStringFromShellExecuteError(HINSTANCE result);
CQuvError QuvErrorFromWin32Error(DWORD win32Error, DWORD code);
CString QuvStringFromComErrorInterface(IUnknown* object);
CQuvError QuvErrorFromComErrorInterface(IUnknown* object, DWORD code);
CString QuvErrorMsgOnError(CQuvError& error, const CString& text);
CString QuvErrorMsgOnError(IQuvError* error, const CString& text);
CString QuvChainErrorMessageNormal(const CString& outer, const CString& inner);

// The chaining idiom in one call: inner's code, with what + "." in front of inner's message and
// " The error was: " between them when inner has a message. A result that reads success gets 7.
CQuvError QuvChainError(const CQuvError& inner, const CString& what);

// COM error information of the calling thread, as the COM error helpers read it.
extern const IID IID_ISupportErrorInfo;
struct ISupportErrorInfo : public IUnknown {
  virtual HRESULT InterfaceSupportsErrorInfo(const IID& iid) = 0;

 protected:
  ~ISupportErrorInfo() = default;
};
struct IErrorInfo : public IUnknown {
  virtual HRESULT GetDescription(CString& description) = 0;

 protected:
  ~IErrorInfo() = default;
};
// Sets (null clears) and takes the thread's error object; GetErrorInfo hands over the reference.
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info);
