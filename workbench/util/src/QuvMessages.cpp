/*
 * Finds the library's texts and turns system, shell and COM errors into messages. String tables
 * register themselves by module name in a process-wide registry, and lookups go from a name
 * through a cached handle to the text, falling back to an internal error text so that callers have
 * something to show. The chaining helpers at the end join an outer text with the error beneath it.
 * The registry is guarded by one mutex, while the COM error slot is kept per thread.
 */
#include "quvutil/QuvMessages.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "QuvInternal.h"
#include "QuvStringIds.h"
#include "plat/text.h"

using namespace quv::strings;

CQuvModuleInformation g_UtilModuleInformation;

namespace {

// A registered module: its name and its strings. Modules stay for the life of the process, so a
// cached handle never dangles; a library that goes away leaves its module without strings.
struct Module {
  CString name;
  // Holds pointers into the registered table, not copies, so the entries must be gone before the
  // table's memory is.
  std::unordered_map<UINT, const char*> strings;
  bool loaded = false;
};

struct Registry {
  std::mutex mutex;
  std::vector<std::unique_ptr<Module>> modules;

  // Names match without regard to case. The caller must hold the mutex, which is not taken here.
  Module* find(const CString& name) {
    for (auto& m : modules)
      if (plat::equalsIgnoreCase(m->name, name)) return m.get();
    return nullptr;
  }
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: tables unregister during exit
  return *r;
}

// Stand-in for loading a library by name: the module registered under that name.
HINSTANCE LoadModule(const CString& name) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  Module* m = r.find(name);
  return m && m->loaded ? static_cast<HINSTANCE>(m) : nullptr;
}

// Stand-in for loading one string into a 4,096-byte buffer: the length, 0 when missing.
size_t LoadModuleString(HINSTANCE handle, UINT id, CString& out) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto* m = static_cast<Module*>(handle);
  if (!m->loaded) return 0;
  auto it = m->strings.find(id);
  if (it == m->strings.end()) return 0;
  out = it->second;
  if (out.size() > 4095) out.resize(4095);
  return out.size();
}

CString InternalErrorText(UINT id, const CString& moduleName) {
  return QuvFormat("-INTERNAL ERROR- Could not load string %u from module %s.", id, moduleName.c_str());
}

}  // namespace

// Registering a name again reuses its Module, so handles cached earlier see the new strings. Old
// entries are dropped first, and if an id occurs twice in the table the later text wins.
CQuvStringTable::CQuvStringTable(const char* moduleName, const QuvStringResource* strings, std::size_t count) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  Module* m = r.find(moduleName);
  if (!m) {
    r.modules.push_back(std::make_unique<Module>());
    m = r.modules.back().get();
    m->name = moduleName;
  }
  m->strings.clear();
  for (std::size_t i = 0; i < count; ++i) m->strings[strings[i].id] = strings[i].text;
  m->loaded = true;
  m_module = m;
}

// Only empties the module and marks it as not loaded. The object stays in the registry because a
// CQuvModuleInformation may still hold its address.
CQuvStringTable::~CQuvStringTable() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto* m = static_cast<Module*>(m_module);
  m->strings.clear();
  m->loaded = false;
}

CQuvModuleInformation::~CQuvModuleInformation() = default;

// Once the cache holds a handle, the name is no longer looked up, so each cache must serve one
// module only. A failed lookup leaves it null and is tried again next time, which lets a module
// register later.
HINSTANCE QuvInstanceFrom(const CString& moduleName, CQuvModuleInformation& cache) {
  if (moduleName.empty()) return nullptr;
  if (!cache.GetModuleHandle()) cache.SetModuleHandle(LoadModule(moduleName));
  return cache.GetModuleHandle();
}

CString QuvStringFromResourceID(const CString& moduleName, CQuvModuleInformation& cache, UINT id) {
  if (moduleName.empty()) return InternalErrorText(id, moduleName);
  HINSTANCE handle = QuvInstanceFrom(moduleName, cache);
  if (!handle) {
    CString format;
    // Reads the utility module directly. QuvLoadUtilString would come back to this function and
    // never end if that very module were the one not loaded.
    HINSTANCE util = LoadModule("QUVUTIL.DLL");
    if (util && LoadModuleString(util, kCouldNotLoadString, format) > 0) return QuvFormat(format.c_str(), id, moduleName.c_str());
    return InternalErrorText(id, moduleName);
  }
  CString text;
  if (LoadModuleString(handle, id, text) == 0) return InternalErrorText(id, moduleName);
  return text;
}

CString QuvLoadUtilString(UINT id) { return QuvStringFromResourceID("QUVUTIL.DLL", g_UtilModuleInformation, id); }

CString QuvErrorWas() { return QuvLoadUtilString(kErrorWas) + ":"; }

// Returns the text without line end or final periods, because callers add their own punctuation;
// unknown codes give an empty string. "Access is denied." plus a line end comes back as "Access is
// denied".
CString QuvStringFromWin32Error(DWORD code) {
  switch (code) {
    case 34:
      return QuvLoadUtilString(kWrongDisketteInDrive);
    case 106:
      return QuvLoadUtilString(kInsertDisketteInDrive);
    case 317:
      return QuvLoadUtilString(kMessageForMessageIDNotFound);
    case 129:
    case 182:
    case 188:
    case 189:
    case 190:
    case 191:
    case 192:
    case 193:
    case 194:
    case 195:
    case 198:
    case 201:
    case 202:
    case 216:
      return QuvLoadUtilString(kOperatingSystemCannotRunExecutable);
    case 0x80030002:
      return QuvStringFromWin32Error(2);
    case 0x80030003:
      return QuvStringFromWin32Error(3);
    default:
      break;
  }
  CString text;
  if (!quv::SystemMessageText(code, text)) return "";
  // Cuts the two characters of the closing line end. Line breaks further inside become spaces, and
  // runs of spaces shrink to one below.
  if (text.size() > 1) text.resize(text.size() - 2);
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  CString folded;
  for (char c : text)
    if (!(c == ' ' && !folded.empty() && folded.back() == ' ')) folded += c;
  while (!folded.empty() && folded.back() == '.') folded.pop_back();
  return folded;
}

// The handle is really a number, where values above 32 mean success. Codes up to 32 that are not
// listed get the system's text; larger values are passed on as 0.
CString QuvStringFromShellExecuteError(HINSTANCE result) {
  auto value = static_cast<std::uintptr_t>(reinterpret_cast<std::intptr_t>(result));
  switch (value) {
    case 0:
      return QuvLoadUtilString(kSystemOutOfMemoryOrResources);
    case 2:
      return QuvLoadUtilString(kFileNotFound);
    case 3:
      return QuvLoadUtilString(kPathNotFound);
    case 5:
      return QuvLoadUtilString(kAccessDenied);
    case 8:
      return QuvLoadUtilString(kOutOfMemory);
    case 26:
      return QuvLoadUtilString(kSharingViolation);
    case 27:
      return QuvLoadUtilString(kAssociationIncomplete);
    case 28:
      return QuvLoadUtilString(kDDETimeout);
    case 29:
      return QuvLoadUtilString(kDDEFailed);
    case 30:
      return QuvLoadUtilString(kDDEBusy);
    case 31:
      return QuvLoadUtilString(kThereNoAssociationForFileType);
    case 32:
      return QuvLoadUtilString(kDLLNotFound);
    default:
      break;
  }
  return QuvStringFromWin32Error(value <= 32 ? static_cast<DWORD>(value) : 0);
}

// win32Error supplies only the text, while code becomes the error's own number. A code of
// QUV_SUCCESS would read as no error, so QUV_FAILURE takes its place.
CQuvError QuvErrorFromWin32Error(DWORD win32Error, DWORD code) {
  CQuvError error;
  error.SetErrorCodeMsg(code, (QuvStringFromWin32Error(win32Error) + ".").c_str());
  if (error.GetErrorCode() == QUV_SUCCESS) error = QUV_FAILURE;
  return error;
}

// ----------------------------------------------------------------- COM error information

const IID IID_ISupportErrorInfo = {0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

namespace {
thread_local IErrorInfo* t_errorInfo = nullptr;
}

// The new object gets its reference before the old one loses one. In the other order, setting the
// same object again could destroy it in between.
HRESULT SetErrorInfo(ULONG, IErrorInfo* info) {
  if (info) info->AddRef();
  if (t_errorInfo) t_errorInfo->Release();
  t_errorInfo = info;
  return S_OK;
}

// Hands the stored reference to the caller, who must release it, and empties the slot. A second
// call therefore returns 1 with a null pointer.
HRESULT GetErrorInfo(ULONG, IErrorInfo** info) {
  if (!info) return E_POINTER;
  *info = t_errorInfo;
  t_errorInfo = nullptr;
  return *info ? S_OK : 1 /* S_FALSE */;
}

CString QuvStringFromComErrorInterface(IUnknown* object) {
  if (object) {
    void* support = nullptr;
    // Only the answer matters, not the interface, so its reference is given back at once. Reading
    // the error below uses it up: asking again for the same failure gives the unknown-error text.
    if (object->QueryInterface(IID_ISupportErrorInfo, &support) == S_OK && support) {
      static_cast<ISupportErrorInfo*>(support)->Release();
      IErrorInfo* info = nullptr;
      if (GetErrorInfo(0, &info) == S_OK && info) {
        CString description;
        info->GetDescription(description);
        info->Release();
        return description;
      }
    }
  }
  return QuvLoadUtilString(kUnknownCOMErrorOccured);
}

CQuvError QuvErrorFromComErrorInterface(IUnknown* object, DWORD code) {
  CQuvError error;
  error.SetErrorCodeMsg(code, (QuvStringFromComErrorInterface(object) + ".").c_str());
  if (error.GetErrorCode() == QUV_SUCCESS) error = QUV_FAILURE;
  return error;
}

// ----------------------------------------------------------------- chaining

CString QuvErrorMsgOnError(CQuvError& error, const CString& text) { return error.HasErrorMsg() ? text : ""; }

// Returns text only if the error has a message, so that a lead-in is not left with nothing behind
// it. A null error counts as having none.
CString QuvErrorMsgOnError(IQuvError* error, const CString& text) { return error && error->HasErrorMsg() ? text : ""; }

// Adds no period and leaves out the lead-in when either side is empty. From "A" and "B" it makes
// A, the QuvErrorWas text and B, separated by single spaces.
CString QuvChainErrorMessageNormal(const CString& outer, const CString& inner) {
  if (inner.empty()) return outer;
  if (outer.empty()) return inner;
  return outer + " " + QuvErrorWas() + " " + inner;
}

// Works on a copy, so inner is unchanged and its code is kept. what must come without a period, as
// one is added here.
CQuvError QuvChainError(const CQuvError& inner, const CString& what) {
  CQuvError error = inner;
  error.PrependMsg(what + "." + (inner.HasErrorMsg() ? " " + QuvErrorWas() + " " : CString()));
  if (error.GetErrorCode() == QUV_SUCCESS) error = QUV_FAILURE;
  return error;
}
