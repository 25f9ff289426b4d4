// Fetching files over HTTP: split a URL, open a session, connect to a server (asking for a login
// when the server demands one), GET a page, and copy its body into a file or into memory.
//
// Handles are HINTERNET values; the caller closes every session, connection and request it gets
// with QuvInternetCloseHandle.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "plat/fs/file.h"
#include "quvutil/QuvError.h"

// Drops a leading "http://"; a leading "https://" stays on the host, which then names a secure
// server. The host may carry a port ("name:8080"). The object is the rest from the first "/",
// "/" when there is none.
void QuvSplitURL(const CString& url, CString& host, CString& object);

// A session named after the running program, direct (no proxy). Null on failure.
HINTERNET QuvInternetSession();

// Connects to host and requests object once to check access. 200: success, the connection open
// for the caller. 401: the login dialog; OK tries again with what was entered (handed back in
// userName and password), Cancel fails with QUV_FAILURE and leaves the connection open. Any other
// answer fails with QUV_FAILURE and the server's reason phrase (or what kept the request from being
// answered), the connection closed (null).
CQuvError QuvOpenConnection(HINTERNET session, HINTERNET* connection, const CString& host, const CString& object,
                            CString& userName, CString& password);

// A GET of object. 200: success; another status is the code itself, without message; no answer
// at all: QUV_FAILURE. The request handle is the caller's in every case where one was made.
CQuvError QuvOpenWebPage(HINTERNET connection, HINTERNET* request, const CString& object);

// Copies the body into the open file; false on a failed read (after showing why) or write.
BOOL QuvDownloadFile(HINTERNET request, plat::fs::File& file);
// The whole body followed by one zero byte, released with QuvFreeDownloadBuffer; null on failure
// (the thread's last system error then tells why).
char* QuvDownloadFileIntoBuffer(HINTERNET request);
void QuvFreeDownloadBuffer(char* block);

BOOL QuvInternetCloseHandle(HINTERNET handle);

// The most bytes a body fetched through the session may have (64 MiB unless set).
void QuvSetInternetDownloadLimit(HINTERNET session, std::uint64_t maxBytes);

// The longest a request made through the session's connections from now on may take, answer
// and body together (60 s unless set; 0: no limit), besides the limit on a transfer that stalls.
void QuvSetInternetTimeLimit(HINTERNET session, std::chrono::milliseconds limit);
// Asked while a request of the session's connections from now on waits for the server; true
// ends it with a failure that says it was cancelled.
void QuvSetInternetCancelCheck(HINTERNET session, std::function<bool()> cancelled);
