/*
 * Fetches pages and files over HTTP through opaque handles for session, connection and request,
 * each an object derived from http::Handle. A caller opens a session, sets its limits and then
 * opens a connection, which QuvOpenConnection tries out with a request, asking for a login on
 * status 401. QuvOpenWebPage sends a further request, and a download function reads its body in
 * chunks. Open handles belong to the caller and end with QuvInternetCloseHandle, a request before
 * the connection it was made on.
 */
#include "quvutil/QuvHttp.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "QuvInternal.h"
#include "plat/http/http.h"
#include "plat/program.h"
#include "quvutil/QuvUserInterface.h"

namespace http = plat::http;

namespace {

constexpr int kConnectAttempts = 3;
constexpr size_t kReadChunk = 4096;

// Turns an opaque handle back into its type. Null or a handle of another kind gives null, so
// callers test the result instead of trusting the argument.
template <class T>
T* As(HINTERNET h) {
  return h ? dynamic_cast<T*>(static_cast<http::Handle*>(h)) : nullptr;
}

// The parameter type matters: the pointer becomes a Handle* before it loses its type, and As and
// QuvInternetCloseHandle cast back to exactly that.
HINTERNET ToHandle(http::Handle* h) { return static_cast<void*>(h); }

bool StartsWith(const CString& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

CString ProgramName() {
  CString name = plat::programFile();
  size_t slash = name.find_last_of("/\\");
  return slash == CString::npos ? name : name.substr(slash + 1);
}

}  // namespace

// The http prefix is dropped, but https stays on the host so that the choice of scheme survives
// the split. After the scheme, host/a/b gives host and /a/b, and a bare host gets the object "/".
void QuvSplitURL(const CString& url, CString& host, CString& object) {
  CString rest = url;
  CString scheme;
  if (StartsWith(rest, "http://")) {
    rest = rest.substr(7);
  } else if (StartsWith(rest, "https://")) {
    scheme = "https://";
    rest = rest.substr(8);
  }
  size_t slash = rest.find('/');
  if (slash == CString::npos) {
    host = scheme + rest;
    object = "/";
  } else {
    host = scheme + rest.substr(0, slash);
    object = rest.substr(slash);
  }
}

// Returns null when the session cannot be opened. Otherwise release() hands the object to the
// caller, who must close it.
HINTERNET QuvInternetSession() {
  http::SessionOptions options;
  options.agent = ProgramName();
  if (options.agent.empty()) options.agent = "Quvutil";
  // A further trusted certificate for servers with a certificate of their own.
  if (const char* ca = std::getenv("PW_HTTP_CAFILE")) options.caFile = ca;
  std::unique_ptr<http::Session> session = http::Session::open(options);
  return session ? ToHandle(session.release()) : nullptr;
}

void QuvSetInternetDownloadLimit(HINTERNET session, std::uint64_t maxBytes) {
  if (auto* s = As<http::Session>(session)) s->setMaxBodyBytes(maxBytes);
}

void QuvSetInternetTimeLimit(HINTERNET session, std::chrono::milliseconds limit) {
  if (auto* s = As<http::Session>(session)) s->setRequestTimeoutMs(static_cast<long>(limit.count()));
}

void QuvSetInternetCancelCheck(HINTERNET session, std::function<bool()> cancelled) {
  if (auto* s = As<http::Session>(session)) s->setCancelCheck(std::move(cancelled));
}

BOOL QuvInternetCloseHandle(HINTERNET handle) {
  if (!handle) return 0;
  delete static_cast<http::Handle*>(handle);
  return 1;
}

// The request handle is stored before sending, so the caller must close it after a failure too.
// Status 200 is success; another status becomes the error code, which is how QuvOpenConnection
// recognises 401.
CQuvError QuvOpenWebPage(HINTERNET connection, HINTERNET* request, const CString& object) {
  if (request) *request = nullptr;
  auto* c = As<http::Connection>(connection);
  if (!c || !request) return CQuvError(QUV_FAILURE);
  auto* r = new http::Request(*c, object);
  *request = ToHandle(r);
  http::Error e = r->send();
  if (e != http::kOk) {
    // No answer at all: say why, so that an unreachable server is told from a refusing one.
    quv::SetLastSystemError(e);
    CString why = QuvStringFromWin32Error(e);
    return why.empty() ? CQuvError(QUV_FAILURE) : CQuvError(QUV_FAILURE, (why + ".").c_str());
  }
  if (r->status() == 200) return CQuvError();
  return CQuvError(static_cast<DWORD>(r->status()));
}

// Repeats until the page opens, the login is declined or another error comes back. userName and
// password are also outputs: they take over what the user typed, so the caller holds the values
// that worked.
CQuvError QuvOpenConnection(HINTERNET session, HINTERNET* connection, const CString& host, const CString& object,
                            CString& userName, CString& password) {
  if (!connection) return CQuvError(QUV_FAILURE);
  *connection = nullptr;
  auto* s = As<http::Session>(session);
  for (;;) {
    http::Error last = http::kInvalidHandle;
    for (int attempt = 0; attempt < kConnectAttempts && !*connection; ++attempt) {
      http::Endpoint endpoint;
      last = s ? http::parseHost(host, endpoint) : http::kInvalidHandle;
      if (last == http::kOk) *connection = ToHandle(new http::Connection(*s, endpoint, userName, password));
    }
    if (!*connection) {
      quv::SetLastSystemError(last);
      return QuvErrorFromWin32Error(last, QUV_SYSTEM_ERROR);
    }
    HINTERNET request = nullptr;
    CQuvError page = QuvOpenWebPage(*connection, &request, object);
    if (!page.IsError() && page.GetErrorCode() == QUV_SUCCESS) {
      QuvInternetCloseHandle(request);
      return CQuvError();
    }
    if (page.GetErrorCode() == 401) {
      QuvInternetCloseHandle(request);
      CString user, pass;
      if (!QuvGetUserInterface().Login(user, pass)) return CQuvError(QUV_FAILURE);
      // The connection was built with the old credentials, so it is dropped and the next round
      // makes a new one.
      QuvInternetCloseHandle(*connection);
      *connection = nullptr;
      userName = user;
      password = pass;
      continue;
    }
    auto* r = As<http::Request>(request);
    // The reason is copied out before the request is deleted. With a status the server's own words
    // are used, for instance those sent with a 404; without one, the text QuvOpenWebPage made.
    CString reason = r && r->status() > 0 ? CString(r->statusText()) : CString(page.GetErrorMsg());
    QuvInternetCloseHandle(request);
    QuvInternetCloseHandle(*connection);
    *connection = nullptr;
    return CQuvError(QUV_FAILURE, reason.c_str());
  }
}

namespace {

// Shows why a read failed: the HTTP layer's own words when it has some, else the system's text.
void ShowReadFailure(http::Request& r, http::Error e) {
  quv::SetLastSystemError(e);
  CString text = r.errorText();
  if (!text.empty())
    QuvGetUserInterface().MessageBox(text, "InternetGetLastREsponseInfo", MB_ICONINFORMATION);
  else
    DisplayErrorMessage();
}

}  // namespace

// Reads until a chunk of length 0 marks the end of the body. On failure the part already written
// stays in the file.
BOOL QuvDownloadFile(HINTERNET request, plat::fs::File& file) {
  auto* r = As<http::Request>(request);
  if (!r) return 0;
  char buf[kReadChunk];
  for (;;) {
    size_t got = 0;
    if (http::Error e = r->read(buf, sizeof buf, got)) {
      ShowReadFailure(*r, e);
      return 0;
    }
    if (got == 0) return 1;
    if (plat::fs::Error e = file.write(buf, got)) {
      quv::SetLastSystemError(e);
      return 0;
    }
  }
}

// Returns the body with a zero byte behind it, to be freed with QuvFreeDownloadBuffer, or null on
// failure. No length is returned, so a body containing zero bytes seems to end early.
char* QuvDownloadFileIntoBuffer(HINTERNET request) {
  auto* r = As<http::Request>(request);
  if (!r) return nullptr;
  // Zeroed memory makes an empty body come back as an empty string rather than null.
  auto* block = static_cast<char*>(std::calloc(kReadChunk, 1));
  if (!block) {
    DisplayErrorMessage();
    return nullptr;
  }
  size_t total = 0;
  char buf[kReadChunk];
  for (;;) {
    size_t got = 0;
    if (http::Error e = r->read(buf, sizeof buf, got); e != http::kOk) {
      std::free(block);
      quv::SetLastSystemError(e);  // the caller tells why
      return nullptr;
    }
    if (got == 0) break;
    // One extra byte leaves room for the terminator: reads of 4096 and 904 bytes give blocks of
    // 4097 and 5001. The result goes to a second pointer because a failed realloc leaves the old
    // block to be freed.
    auto* grown = static_cast<char*>(std::realloc(block, total + got + 1));
    if (!grown) {
      std::free(block);
      quv::SetLastSystemError(http::kNotEnoughMemory);
      DisplayErrorMessage();
      return nullptr;
    }
    block = grown;
    std::memcpy(block + total, buf, got);
    total += got;
    block[total] = 0;
  }
  return block;
}

void QuvFreeDownloadBuffer(char* block) { std::free(block); }
