/*
 * Runs one GET per Request on libcurl's multi interface, so that the caller can take the body in
 * pieces without a thread. send() drives the transfer until the first body bytes or the end, and
 * read() drives it on whenever the buffered bytes are used up. Both share the State, which
 * libcurl's callbacks fill while drive() runs. send() must come before read(), and a Request
 * serves for one transfer. Failures found after a status is known are reported by read() and not
 * by send().
 */
#include "plat/http/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace plat::http {
namespace detail {
void registerErrorTexts();
}
namespace {

// The first caller does the work and later ones get the stored result, so a failed start is not
// tried again. The error texts are registered even when libcurl fails to start.
bool globalInit() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    detail::registerErrorTexts();
    ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  });
  return ok;
}

Error fromCurl(CURLcode c) {
  switch (c) {
    case CURLE_OK:
      return kOk;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return kUnrecognizedScheme;
    case CURLE_URL_MALFORMAT:
      return kInvalidUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return kNameNotResolved;
    case CURLE_COULDNT_CONNECT:
      return kCannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return kTimeout;
    case CURLE_TOO_MANY_REDIRECTS:
      return kRedirectFailed;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
      return kInvalidServerResponse;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
      return kConnectionAborted;
    case CURLE_SSL_CONNECT_ERROR:
      return kSecureFailure;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      return kInvalidCa;
    case CURLE_FILESIZE_EXCEEDED:
      return kTooLarge;
    case CURLE_OUT_OF_MEMORY:
      return kNotEnoughMemory;
    default:
      return kInternalError;
  }
}

// Bytes a URL path may not carry as they are.
std::string escapePath(const std::string& object) {
  // Bytes are taken as unsigned, so 0xE9 becomes "%E9" and the table index stays within 0 to 15.
  // The test for c <= 0x20 must come before strchr, which would find a zero byte at the end of its
  // string. '%' and '?' pass unchanged: text already escaped is not escaped twice, and a query
  // stays a query.
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : object) {
    if (c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c)) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

// Holds its own copy of the connection, so later changes to the session do not reach a request
// already made. libcurl keeps pointers to this object and to errorBuffer, so it must stay at one
// address while easy lives; Request holds it by pointer.
struct Request::State {
  Connection connection;
  std::string object;
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  bool started = false, done = false, gotBody = false, tooLarge = false, cancelled = false;
  CURLcode result = CURLE_OK;
  int status = 0;
  std::string statusText;
  std::string pending;  // body bytes received and not yet read
  size_t pendingPos = 0;
  std::uint64_t total = 0;
  std::string errorText;
  char errorBuffer[CURL_ERROR_SIZE] = {0};

  State(const Connection& c, const std::string& o) : connection(c), object(o) {}

  // libcurl wants the easy handle taken out of the multi handle before either is cleaned up. The
  // null checks cover a request never sent or a setup that stopped early.
  ~State() {
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
  }

  static size_t onHeader(char* data, size_t size, size_t n, void* self) {
    auto* s = static_cast<State*>(self);
    std::string line(data, size * n);
    // Each status line starts a new answer (redirects and the login exchange bring several).
    if (line.compare(0, 5, "HTTP/") == 0) {
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
      // The reason is what follows the second space: "HTTP/1.0 404 Not Found" gives "Not Found",
      // spaces kept. With no second space it is empty, which also clears the reason of an earlier
      // answer.
      size_t sp1 = line.find(' ');
      size_t sp2 = sp1 == std::string::npos ? std::string::npos : line.find(' ', sp1 + 1);
      s->statusText = sp2 == std::string::npos ? "" : line.substr(sp2 + 1);
    }
    return size * n;
  }

  static size_t onBody(char* data, size_t size, size_t n, void* self) {
    auto* s = static_cast<State*>(self);
    size_t bytes = size * n;
    s->gotBody = true;
    s->total += bytes;
    // total counts the whole body, not what is still unread, so reading quickly does not get round
    // the limit. With a limit of 4096, a body of exactly 4096 passes and one more byte fails.
    if (s->total > s->connection.options().maxBodyBytes) {
      s->tooLarge = true;
      return 0;  // ends the transfer
    }
    // The buffer is emptied only once everything in it has been read; otherwise new bytes go
    // behind the unread ones and pendingPos stays valid.
    if (s->pendingPos == s->pending.size()) {
      s->pending.clear();
      s->pendingPos = 0;
    }
    s->pending.append(data, bytes);
    return bytes;
  }

  Error setup() {
    easy = curl_easy_init();
    multi = curl_multi_init();
    if (!easy || !multi) return kNotEnoughMemory;
    const SessionOptions& o = connection.options();
    const Endpoint& e = connection.endpoint();
    std::string url = e.baseUrl() + (object.empty() || object[0] != '/' ? "/" : "") + escapePath(object);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, o.agent.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(o.maxRedirects));
    // Credentials go only to the server they were given for, never on after a redirect.
    curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
    if (!connection.user().empty()) {
      curl_easy_setopt(easy, CURLOPT_USERNAME, connection.user().c_str());
      curl_easy_setopt(easy, CURLOPT_PASSWORD, connection.password().c_str());
      // With two methods allowed, libcurl first asks without a login and picks a method from the
      // server's challenge. A request with a login therefore takes two exchanges.
      curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    }
    // Stops a body whose announced length is over the limit before any of it is stored. Answers
    // without a length are caught by the count in onBody.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(o.maxBodyBytes));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, o.connectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // libcurl takes whole seconds here and treats 0 as no check, so 500 ms becomes 1 second and
    // not "never".
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, std::max(1L, o.stallTimeoutMs / 1000));
    // The idle limit alone lets a server that sends a byte now and then hold a request for ever.
    if (o.requestTimeoutMs > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, o.requestTimeoutMs);
    if (o.useEnvironmentProxy) {
      const char* env = std::getenv("no_proxy");
      if (!env) env = std::getenv("NO_PROXY");
      std::string noProxy = std::string(env ? env : "") + (env && *env ? "," : "") + "localhost,127.0.0.1,::1";
      curl_easy_setopt(easy, CURLOPT_NOPROXY, noProxy.c_str());
    } else {
      // An empty proxy, unlike an unset one, keeps libcurl from looking at the proxy variables of
      // the environment.
      curl_easy_setopt(easy, CURLOPT_PROXY, "");
    }
    if (!o.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, o.caFile.c_str());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &State::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &State::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) return kInternalError;
    return kOk;
  }

  // Runs the transfer until cond holds or it has ended.
  template <class Cond>
  void drive(Cond cond) {
    // cond is asked before any work, so bytes already buffered cost no network call, and again
    // after the transfer has moved, so nothing waits once it holds. After done is set, a further
    // call leaves the loop at once.
    while (!done && !cond()) {
      int running = 0;
      if (curl_multi_perform(multi, &running) != CURLM_OK) {
        done = true;
        result = CURLE_OUT_OF_MEMORY;
        break;
      }
      int left = 0;
      while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
        if (m->msg == CURLMSG_DONE) {
          done = true;
          result = m->data.result;
        }
      }
      if (done || cond()) break;
      if (const auto& check = connection.options().cancelled; check && check()) {
        cancelled = done = true;
        result = CURLE_ABORTED_BY_CALLBACK;
        break;
      }
      // Wakes on network activity or after 200 ms, which bounds the time between two cancel checks
      // on a silent server.
      curl_multi_poll(multi, nullptr, 0, 200, nullptr);
    }
    if (done) {
      long code = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
      status = static_cast<int>(code);
    }
  }

  Error failure() {
    // The flags go before the general mapping, because libcurl's codes for these cases say too
    // little: a cancelled request, or a body cut off by onBody, would come out of fromCurl as
    // kInternalError.
    if (cancelled) {
      errorText = "The request was cancelled";
      return kCancelled;
    }
    if (result == CURLE_OPERATION_TIMEDOUT && connection.options().requestTimeoutMs > 0 && gotBody) {
      errorText = "The answer did not come whole within " + std::to_string(connection.options().requestTimeoutMs) + " ms";
      return kTimeout;
    }
    if (tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
      errorText =
          "The body is larger than the limit of " + std::to_string(connection.options().maxBodyBytes) + " bytes";
      return kTooLarge;
    }
    errorText = errorBuffer[0] ? errorBuffer : curl_easy_strerror(result);
    return fromCurl(result);
  }
};

Request::Request(const Connection& connection, const std::string& object)
    : s_(std::make_unique<State>(connection, object)) {}

Request::~Request() = default;

Error Request::send() {
  // A second call sends nothing: it repeats kOk if a status is known and otherwise gives
  // kInvalidHandle.
  if (s_->started) return s_->status ? kOk : kInvalidHandle;
  s_->started = true;
  if (!globalInit()) return kInternalError;
  if (Error e = s_->setup(); e != kOk) {
    s_->errorText = "The HTTP library could not start the request";
    return e;
  }
  State& s = *s_;
  // libcurl does not hand over the bodies of redirects it follows or challenges it answers, so the
  // first body byte means that the final head is in. An answer with no body ends the wait through
  // done.
  s.drive([&] { return s.gotBody; });
  if (!s.done) {
    long code = 0;
    curl_easy_getinfo(s.easy, CURLINFO_RESPONSE_CODE, &code);
    s.status = static_cast<int>(code);
  }
  // A known status counts as success even if the transfer has failed since; read() then returns
  // that failure.
  if (s.status > 0) return kOk;
  return s.failure();
}

int Request::status() const { return s_->status; }
const std::string& Request::statusText() const { return s_->statusText; }
const std::string& Request::errorText() const { return s_->errorText; }

Error Request::read(void* buffer, std::size_t n, std::size_t& got) {
  got = 0;
  State& s = *s_;
  if (!s.started || !s.easy) return kInvalidHandle;
  // Once the limit is passed, bytes still buffered are no longer handed out.
  if (s.tooLarge) return s.failure();
  s.drive([&] { return s.pendingPos < s.pending.size(); });
  // Buffered bytes go out before a failure is reported, so a caller gets what came before a
  // timeout or a cancel. n must be above 0, or got of 0 could not be told from the end of the
  // body.
  if (s.pendingPos < s.pending.size()) {
    got = std::min(n, s.pending.size() - s.pendingPos);
    std::memcpy(buffer, s.pending.data() + s.pendingPos, got);
    s.pendingPos += got;
    return kOk;
  }
  if (s.result != CURLE_OK || s.tooLarge || s.cancelled) return s.failure();
  return kOk;
}

std::unique_ptr<Session> Session::open(const SessionOptions& options) {
  if (!globalInit()) return nullptr;
  // The constructor is private, which rules out make_unique; open() is thus the one way to get a
  // new session from options.
  return std::unique_ptr<Session>(new Session(options));
}

}  // namespace plat::http
